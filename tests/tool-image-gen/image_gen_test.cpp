// Each branch against a loopback fake speaking its provider's documented wire format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.h"
#include "model_catalogue/catalogue.h"
#include "support/retired_model_checks.h"
#include "tool_image_gen/image_gen.h"

namespace image_gen {
namespace {

using kestrune::fakes::FakeServer;
using kestrune::fakes::Reply;
using nlohmann::json;
using P = ImageGenProvider;
namespace mc = model_catalogue;

constexpr const char* kPicture = "aGVsbG8=";  // "hello"

// The road's image model as the catalogue picks it today.
std::string picked(mc::Provider provider) { return std::string(mc::pick(provider, mc::Role::image)); }

class ImageGenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"OPENAI_API_KEY", "XAI_API_KEY", "GEMINI_API_KEY", "GCP_PROJECT_ID", "GCP_LOCATION"})
      unsetenv(name);
    Endpoints aimed;
    aimed.openai = aimed.xai = aimed.gemini = aimed.vertex = server_.base_url();
    aimed.total_timeout = std::chrono::seconds(20);
    aimed.idle_timeout = std::chrono::seconds(5);
    set_endpoints(aimed);
    // The services refuse a model they have retired, as they answer it.
    server_.check_requests(kestrune::testing::refusing_retired_models());
  }
  void TearDown() override { set_endpoints({}); }

  json last_body(const std::string& path) {
    auto requests = server_.requests_to("POST", path);
    EXPECT_FALSE(requests.empty()) << path;
    return requests.empty() ? json() : json::parse(requests.back().body);
  }
  std::string run_error(const ImageGenInput& input) {
    auto result = ImageGenTool{}.execute(input);
    EXPECT_FALSE(result) << "expected a failure";
    if (result) return {};
    EXPECT_EQ(result.error().kind, tool_error::ToolErrorKind::ExecutionFailed);
    return result.error().message;
  }

  FakeServer server_;
};

TEST_F(ImageGenTest, MissingKeysNameTheirVariable) {
  const std::string openai = "OPENAI_API_KEY not set. Provide api_key in input or set OPENAI_API_KEY env var.";
  const std::string gemini = "GEMINI_API_KEY not set. Provide api_key in input or set GEMINI_API_KEY env var.";
  const struct {
    P provider;
    bool stream;
    std::string message;
  } cases[] = {
      {P::XaiImagine, false, "XAI_API_KEY not set. Provide api_key in input or set XAI_API_KEY env var."},
      {P::OpenAiDallE3, false, openai},
      {P::OpenAiDallE3, true, openai},  // the key is looked for before the model is checked
      {P::GeminiPro, false, gemini},
      {P::GoogleGenAi, false, gemini},
      {P::GoogleVertex, false,
       "GCP_PROJECT_ID not set. Provide gcp_project_id in input or set GCP_PROJECT_ID env var."},
  };
  for (const auto& c : cases) EXPECT_EQ(run_error({.prompt = "p", .provider = c.provider, .stream = c.stream}), c.message);
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::GoogleVertex, .base_url = server_.base_url()}),
            "API key required for proxy mode. Set api_key in input.");
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::GeminiFlash, .base_url = server_.base_url()}), gemini);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ImageGenTest, XaiBodyOrderIndexesAndRevisedPrompt) {
  server_.on("POST", "/v1/images/generations",
             Reply::json(200, std::string(R"({"data":[{"url":"https://x/1.png","revised_prompt":"first"},)") +
                                  R"({"b64_json":")" + kPicture + R"(","revised_prompt":"second"}]})"));
  setenv("XAI_API_KEY", "env-key", 1);
  auto result = ImageGenTool{}.execute({.prompt = "a cat", .provider = P::XaiImaginePro, .count = 12});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->provider, "xai");
  EXPECT_EQ(result->model, picked(mc::Provider::xai));
  EXPECT_EQ(result->images, (std::vector<ImageGenImage>{{kPicture, "png", 1}}));
  EXPECT_EQ(result->revised_prompt, "first");
  EXPECT_EQ(result->prompt, "a cat");
  EXPECT_EQ(result->id.size(), 36u);
  EXPECT_EQ(result->id[14], '4');
  const auto sent = server_.requests_to("POST", "/v1/images/generations").back();
  EXPECT_EQ(sent.body, R"({"model":")" + picked(mc::Provider::xai) +
                           R"(","prompt":"a cat","n":12,"response_format":"b64_json"})");
  EXPECT_EQ(sent.header("Authorization"), "Bearer env-key");

  auto again = ImageGenTool{}.execute({.prompt = "a cat", .provider = P::XaiGrok2Image, .count = 0, .api_key = ""});
  ASSERT_TRUE(again);
  EXPECT_NE(again->id, result->id);
  EXPECT_EQ(last_body("/v1/images/generations")["n"], 1);
  // Sent as "Bearer "; the receiving side drops the trailing blank of a header value.
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer");
}

// Every OpenAI word sends the GPT Image body: the DALL·E models and their bodies are gone.
TEST_F(ImageGenTest, OpenAiBodiesOfEveryWord) {
  server_.on("POST", "/v1/images/generations", Reply::json(200, std::string(R"({"data":[{"b64_json":")") + kPicture + "\"}]}"));
  const std::string model = picked(mc::Provider::openai);
  std::string word = "openai_" + model;
  std::ranges::replace(word, '-', '_');
  std::ranges::replace(word, '.', '_');
  const struct {
    ImageGenInput input;
    json body;
  } cases[] = {
      {{.prompt = "p", .provider = P::OpenAiDallE3, .count = 5, .output_format = "webp", .output_compression = 80},
       {{"model", model}, {"prompt", "p"}, {"n", 5}, {"size", "auto"}, {"quality", "auto"}, {"background", "auto"},
        {"output_format", "webp"}, {"output_compression", 80}}},
      {{.prompt = "p", .provider = P::OpenAiDallE2, .count = 25, .quality = "hd", .style = "x"},
       {{"model", model}, {"prompt", "p"}, {"n", 10}, {"size", "auto"}, {"quality", "hd"}, {"background", "auto"},
        {"output_format", "png"}}},
      {{.prompt = "p", .provider = P::OpenAiGptImage1Mini, .count = 0, .output_format = "webp", .output_compression = 80},
       {{"model", model}, {"prompt", "p"}, {"n", 1}, {"size", "auto"}, {"quality", "auto"}, {"background", "auto"},
        {"output_format", "webp"}, {"output_compression", 80}}},
      {{.prompt = "p", .provider = P::OpenAiGptImage15, .count = 3, .size = "", .output_format = "JPEG",
        .output_compression = 80},
       {{"model", model}, {"prompt", "p"}, {"n", 3}, {"size", ""}, {"quality", "auto"}, {"background", "auto"},
        {"output_format", "JPEG"}}},
      {{.prompt = "p", .provider = P::OpenAiGptImage1, .output_compression = 80},
       {{"model", model}, {"prompt", "p"}, {"n", 1}, {"size", "auto"}, {"quality", "auto"}, {"background", "auto"},
        {"output_format", "png"}}},
  };
  for (const auto& c : cases) {
    auto input = c.input;
    input.api_key = "sk";
    auto result = ImageGenTool{}.execute(input);
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(last_body("/v1/images/generations"), c.body);
    EXPECT_EQ(result->provider, word);
    EXPECT_EQ(result->model, model);
    EXPECT_EQ(result->images.at(0).format, input.output_format.value_or("png"));
  }
}

TEST_F(ImageGenTest, OpenAiAnswersAndRefusals) {
  const std::string good = std::string(R"({"b64_json":")") + kPicture + "\"}";
  const struct {
    Reply reply;
    std::string error;  // empty: success
  } cases[] = {
      {Reply::text(500, "<html>down</html>", "text/html"), "OpenAI API error (500 Internal Server Error): Internal Server Error"},
      {Reply::text(599, ""), "OpenAI API error (599 <unknown status code>): <unknown status code>"},
      {Reply::json(500, "{\"error\":\"partial body that never ends\"}").cut(),
       "OpenAI API error (500 Internal Server Error): Unknown error"},
      {Reply::json(200, R"({"data":[]})"), "No images returned from OpenAI API"},
      {Reply::json(200, R"({"created":1})"), "Failed to parse OpenAI API response"},
      {Reply::json(200, R"({"data":[{"b64_json":")"), "Failed to parse OpenAI API response"},
      {Reply::json(200, R"({"data":[{"url":"u"}]})"), "No images returned from OpenAI API"},
      {Reply::json(200, "{\"data\":[" + good + R"(,{"b64_json":"aGVsbG8"}]})"), "OpenAI returned invalid base64 image data"},
      {Reply::json(200, R"({"data":[{"b64_json":"aGVsbG9="}]})"), "OpenAI returned invalid base64 image data"},
      {Reply::json(200, "{\"data\":[" + good + "," + good + "]}"), ""},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.on("POST", "/v1/images/generations", c.reply);
    ImageGenInput input{.prompt = "p", .provider = P::OpenAiGptImage1, .count = 2, .api_key = "k",
                        .base_url = server.base_url()};
    auto result = ImageGenTool{}.execute(input);
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error().display();
      EXPECT_EQ(result->images.size(), 2u);
      EXPECT_EQ(result->images[1].index, 1u);
      EXPECT_FALSE(result->revised_prompt);
    } else {
      ASSERT_FALSE(result) << c.error;
      EXPECT_EQ(result.error().message, c.error);
    }
  }
  // What the provider says reaches the error; the key it echoes does not.
  {
    FakeServer server;
    server.on("POST", "/v1/images/generations",
              Reply::json(401, R"({"error":{"message":"Incorrect API key provided: sk-img-5521"}})"));
    ImageGenInput input{.prompt = "p", .provider = P::OpenAiGptImage1, .api_key = "sk-img-5521",
                        .base_url = server.base_url()};
    auto result = ImageGenTool{}.execute(input);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "OpenAI API error (401 Unauthorized): Incorrect API key provided: ***");
  }
  // A key that cannot stand in a header, or an address that does not parse: nothing goes out.
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::OpenAiDallE2, .api_key = "a\nb"}),
            "Failed to send request to OpenAI API");
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::OpenAiDallE2, .api_key = "k", .base_url = "not a url"}),
            "Failed to send request to OpenAI API");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ImageGenTest, OpenAiBaseKeepsItsTrailingSlash) {
  server_.on("POST", "//v1/images/generations", Reply::json(200, std::string(R"({"data":[{"b64_json":")") + kPicture + "\"}]}"));
  auto result = ImageGenTool{}.execute(
      {.prompt = "p", .provider = P::OpenAiDallE2, .api_key = "k", .base_url = server_.base_url() + "/"});
  ASSERT_TRUE(result) << result.error().display();
}

// Each Gemini word, Imagen's too, sends one body to its model's generateContent; the Pro word keeps
// its tier.
TEST_F(ImageGenTest, GeminiBodiesPerWord) {
  const std::string answer = std::string(R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")") + kPicture +
                             "\"}}]}}]}";
  std::string pro;
  for (const mc::Model* model : mc::listed(mc::Provider::gemini, mc::Use::image))
    if (model->id.find("-pro-") != std::string_view::npos) pro = std::string(model->id);
  ASSERT_FALSE(pro.empty());
  const struct {
    P provider;
    std::string model;
    std::string word;
  } cases[] = {
      {P::GeminiFlash, picked(mc::Provider::gemini), "gemini_flash"},
      {P::GeminiFlash2, picked(mc::Provider::gemini), "gemini_flash_2"},
      {P::GeminiPro, pro, "gemini_pro"},
      {P::GoogleGenAi, picked(mc::Provider::gemini), "google_genai"},
  };
  for (const auto& c : cases) {
    const std::string path = "/v1beta/models/" + c.model + ":generateContent";
    server_.on("POST", path, Reply::json(200, answer));
    auto result = ImageGenTool{}.execute({.prompt = "p", .provider = c.provider, .count = 4, .aspect_ratio = "16:9",
                                          .image_size = c.provider == P::GeminiPro ? std::optional<std::string>("2K")
                                                                                   : std::nullopt,
                                          .api_key = "gk"});
    ASSERT_TRUE(result) << result.error().display();
    const auto sent = server_.requests_to("POST", path).back();
    EXPECT_EQ(sent.target, path) << "the key stays out of the address";
    EXPECT_EQ(sent.header("x-goog-api-key"), "gk");
    EXPECT_EQ(json::parse(sent.body)["generationConfig"],
              (json{{"responseModalities", {"IMAGE", "TEXT"}},
                    {"imageConfig", {{"aspectRatio", "16:9"}, {"imageSize", c.provider == P::GeminiPro ? "2K" : "1K"}}}}))
        << c.word;
    EXPECT_EQ(json::parse(sent.body)["contents"], json::parse(R"([{"role":"user","parts":[{"text":"p"}]}])"));
    EXPECT_EQ(result->model, c.model);
    EXPECT_EQ(result->provider, c.word);
  }
}

TEST_F(ImageGenTest, GeminiAnswersWholeLinesAndFailures) {
  const std::string pic = kPicture;
  const struct {
    std::string body;
    std::vector<std::uint32_t> indexes;
    std::optional<std::string> revised;
    std::string error;
  } cases[] = {
      {R"({"candidates":[{"content":{"parts":[{"text":"one"},{"inlineData":{"mimeType":"image/png","data":")" + pic +
           R"("}},{"text":"two"}]}}]})",
       {0}, "one two", ""},
      {"{\"candidates\":[{\"content\":{\"parts\":[{\"inlineData\":{\"data\":\"" + pic + "\"}}]}}]}\r\n  \n" +
           "not json\n{\"candidates\":[{\"content\":{\"parts\":[{\"inlineData\":{\"data\":\"" + pic + "\"}}]}}]}\n",
       {0, 1}, std::nullopt, ""},
      {R"({"candidates":[{"content":{"parts":[{"thought":true,"inlineData":{"data":")" + pic + R"("}}]}}]})", {},
       std::nullopt, "No images returned from Gemini API"},
      {"<html>not json</html>", {}, std::nullopt, "No images returned from Gemini API"},
      {R"({"candidates":null})", {}, std::nullopt, "No images returned from Gemini API"},
      {R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"aGVsbG8"}}]}}]})", {}, std::nullopt,
       "Gemini returned invalid base64 image data"},
  };
  const std::string path = "/v1beta/models/" + picked(mc::Provider::gemini) + ":generateContent";
  for (const auto& c : cases) {
    FakeServer server;
    server.on("POST", "/proxy" + path, Reply::text(200, c.body));
    auto result = ImageGenTool{}.execute(
        {.prompt = "p", .provider = P::GeminiFlash, .api_key = "gk", .base_url = server.base_url() + "/proxy"});
    if (!c.error.empty()) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(result) << result.error().display();
    std::vector<std::uint32_t> indexes;
    for (const auto& image : result->images) indexes.push_back(image.index);
    EXPECT_EQ(indexes, c.indexes);
    EXPECT_EQ(result->revised_prompt, c.revised);
    EXPECT_EQ(result->provider, "gemini_flash");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer gk");
  }
  server_.on("POST", path, Reply::json(429, R"({"error":{"message":"slow down"}})"));
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::GeminiFlash, .api_key = "gk"}),
            "Gemini API error (429 Too Many Requests): slow down");
}

// Vertex AI's Gemini image model through its generateContent, in proxy mode: the key as a bearer
// token, the path of the location that serves the model (a Gemini 3 model's is the global one)
// under "/vertex", the Gemini answer read as on the Gemini API.
TEST_F(ImageGenTest, VertexChoicesGoToVertexGenerateContent) {
  const std::string model = picked(mc::Provider::vertex);
  const std::string path = "/base/vertex/v1/projects/proxy/locations/global/publishers/google/models/" + model +
                           ":generateContent";
  const std::string pic = kPicture;
  server_.on("POST", path,
             Reply::json(200, R"({"candidates":[{"content":{"parts":[{"text":"made"},{"inlineData":{"data":")" + pic +
                                  R"("}}]}}]})"));
  auto result = ImageGenTool{}.execute({.prompt = "p", .provider = P::GoogleVertex, .count = 0, .api_key = "vk",
                                        .base_url = server_.base_url() + "/base//", .gcp_project_id = "ignored"});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->images, (std::vector<ImageGenImage>{{pic, "png", 0}}));
  EXPECT_EQ(result->model, model);
  EXPECT_EQ(result->provider, "google_vertex");
  EXPECT_EQ(result->revised_prompt, "made");
  EXPECT_EQ(server_.requests().back().header("Authorization"), "Bearer vk");
  EXPECT_EQ(last_body(path), json::parse(R"({"contents":[{"role":"user","parts":[{"text":"p"}]}],
      "generationConfig":{"responseModalities":["IMAGE","TEXT"],"imageConfig":{"aspectRatio":"1:1","imageSize":"1K"}}})"));

  const struct {
    std::string body;
    std::string error;
  } failures[] = {
      {R"({"candidates":[]})", "No images returned from Google Vertex AI API"},
      {R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":"@@@@"}}]}}]})",
       "Vertex AI returned invalid base64 image data"},
  };
  for (const auto& f : failures) {
    server_.on("POST", path, Reply::json(200, f.body));
    EXPECT_EQ(run_error({.prompt = "p", .provider = P::GoogleVertex, .api_key = "vk",
                         .base_url = server_.base_url() + "/base"}),
              f.error);
  }
  server_.on("POST", path, Reply::json(403, R"({"error":{"message":"no access"}})"));
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::GoogleVertex, .api_key = "vk",
                       .base_url = server_.base_url() + "/base"}),
            "Google Vertex AI API error (403 Forbidden): no access");
}

// A gcloud that never answers: far past its short limit, at which its group is killed.
const std::string kHung = "exec sleep 60\n";

// gcloud stands in as a script; direct mode builds the regional address from the setting.
class VertexDirectTest : public ImageGenTest {
 protected:
  // The limit leaves a loaded machine time to start the script; a hung one gets a short one.
  void use_gcloud(const std::string& script, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto path = folder_ / "gcloud";
    std::ofstream(path) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    auto aimed = endpoints();
    aimed.gcloud_program = path.string();
    aimed.gcloud_timeout = limit;
    set_endpoints(aimed);
  }
  void SetUp() override {
    ImageGenTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("gcloud-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    ImageGenTest::TearDown();
  }
  std::filesystem::path folder_;
};

// The model's own location on its own host (the global location's carries no region), or the
// user's: the input's, else GCP_LOCATION.
TEST_F(VertexDirectTest, TokenFromGcloudGoesToTheLocationsAddress) {
  use_gcloud("[ \"$1 $2\" = \"auth print-access-token\" ] || exit 3\nprintf 'tok-123\\n'\n");
  auto aimed = endpoints();
  aimed.vertex = "http://{location}-aiplatform.localhost:" + std::to_string(server_.port());
  set_endpoints(aimed);
  server_.otherwise(Reply::json(200, std::string(R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")") +
                                         kPicture + "\"}}]}}]}"));
  setenv("GCP_PROJECT_ID", "my-proj", 1);
  struct Case {
    std::optional<std::string> variable, input;
    const char* host;
    const char* location;
  } cases[] = {
      {std::nullopt, std::nullopt, "aiplatform.localhost", "global"},
      {"eu", std::nullopt, "aiplatform.eu.rep.localhost", "eu"},
      {"eu", "global", "aiplatform.localhost", "global"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    if (c.variable) setenv("GCP_LOCATION", c.variable->c_str(), 1);
    else unsetenv("GCP_LOCATION");
    auto result = ImageGenTool{}.execute({.prompt = "p", .provider = P::GoogleVertex, .count = 12,
                                          .aspect_ratio = "4:3", .api_key = "not-used", .location = c.input});
    ASSERT_TRUE(result) << result.error().display();
    const auto sent = server_.requests().back();
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(sent.header("Host"), std::string(c.host) + ":" + std::to_string(server_.port()));
    EXPECT_EQ(sent.path, "/v1/projects/my-proj/locations/" + std::string(c.location) + "/publishers/google/models/" +
                             picked(mc::Provider::vertex) + ":generateContent");
    EXPECT_EQ(json::parse(sent.body)["generationConfig"]["imageConfig"]["aspectRatio"], "4:3");
  }
  unsetenv("GCP_LOCATION");
  EXPECT_TRUE(server_.refusals().empty());
}

// One GCP_LOCATION for every Vertex road: a region set for Veo's sake does not serve the Gemini 3
// image model, and is named with the locations that do before gcloud is asked or anything is
// sent, in direct mode and through the proxy alike.
TEST_F(VertexDirectTest, AWrongLocationIsNamedBeforeAnythingIsSent) {
  use_gcloud("exit 1\n");
  setenv("GCP_LOCATION", "us-central1", 1);
  const std::string model = picked(mc::Provider::vertex);
  const std::string refusal = "Vertex AI does not serve " + model +
                              " at the location \"us-central1\"; the locations that serve it: global, us, eu.";
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::GoogleVertex, .gcp_project_id = "p1"}), refusal);
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::GoogleVertex, .api_key = "vk", .base_url = server_.base_url()}),
            refusal);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(VertexDirectTest, GcloudFailuresAndUnsafeSettings) {
  const struct {
    std::string script;  // empty: no program at all
    ImageGenInput input;
    std::string error;
  } cases[] = {
      {"echo 'not logged in' >&2\nexit 1\n", {.gcp_project_id = "p1"}, "gcloud auth failed: not logged in\n"},
      {kHung, {.gcp_project_id = "p1"}, "gcloud auth failed: timed out"},
      {"printf '\\377\\376'\n", {.gcp_project_id = "p1"}, "Failed to parse gcloud output"},
      {"", {.gcp_project_id = "p1"},
       "Failed to execute gcloud command. Make sure gcloud CLI is installed and authenticated."},
      {"echo t\n", {.gcp_project_id = "p1", .location = "evil.example.com/x"},
       "Invalid Vertex AI location: evil.example.com/x"},
      {"echo t\n", {.gcp_project_id = "p1", .location = ""}, "Invalid Vertex AI location: "},
      {"echo t\n", {.gcp_project_id = "../other"}, "Invalid Google Cloud project id: ../other"},
  };
  for (const auto& c : cases) {
    if (c.script.empty()) {
      auto aimed = endpoints();
      aimed.gcloud_program = (folder_ / "missing-gcloud").string();
      set_endpoints(aimed);
    } else {
      if (c.script == kHung) use_gcloud(c.script, std::chrono::milliseconds(500));
      else use_gcloud(c.script);
    }
    auto input = c.input;
    input.prompt = "p";
    input.provider = P::GoogleVertex;
    EXPECT_EQ(run_error(input), c.error);
  }
  EXPECT_TRUE(server_.requests().empty());
}

// The streamed variant: events cut inside lines and characters, CRLF line ends, "[DONE]".
TEST_F(ImageGenTest, OpenAiStreamKeepsTheFinishedImage) {
  const std::string a = "YQ==", b = "Yg==", c = "Yw==";
  const auto event = [](const std::string& type, const std::string& image, const std::string& extra = "") {
    return "data: {\"type\":\"" + type + "\",\"b64_json\":\"" + image + "\"" + extra + "}";
  };
  const struct {
    std::string stream;
    std::string image;  // empty: the failure below
    std::optional<std::string> revised;
    std::string error;
  } cases[] = {
      // Partials only: the last one wins; the revised prompt of a partial is kept.
      {event("image_generation.partial_image", a, R"(,"revised_prompt":"r1","partial_image_index":0)") + "\n\n" +
           event("image_generation.partial_image", b) + "\r\n\r\n",
       b, "r1", ""},
      // A finishing event clears an earlier revised prompt; a later partial does not replace it.
      {event("image_generation.partial_image", a, R"(,"revised_prompt":"r1")") + "\n\n" + event("done", b) +
           "\n\n" + event("other", c) + "\n\ndata: [DONE]\n\n",
       b, std::nullopt, ""},
      // Bad index, bad JSON, a non-object: ignored. The unterminated last block is dropped.
      {event("x", a) + "\n\n" + event("done", b, R"(,"partial_image_index":-1)") + "\n\ndata: {oops\n\ndata: 7\n\n" +
           event("done", c),
       a, std::nullopt, ""},
      {"event: ping\n\n: comment\n\n", "", std::nullopt, "No image received from OpenAI stream"},
      {event("done", "YQ") + "\n\n", "", std::nullopt, "OpenAI stream returned invalid base64 image data"},
  };
  for (const auto& k : cases) {
    FakeServer server;
    // A multi-byte character in the revised prompt is split across pieces as well.
    server.on("POST", "/v1/images/generations",
              Reply::stream(kestrune::fakes::split_every(k.stream, 7)));
    auto result = ImageGenTool{}.execute({.prompt = "p", .provider = P::OpenAiGptImage1, .count = 4,
                                          .output_format = "webp", .partial_images = 5, .stream = true,
                                          .api_key = "k", .base_url = server.base_url()});
    if (!k.error.empty()) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, k.error);
      continue;
    }
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(result->images, (std::vector<ImageGenImage>{{k.image, "webp", 0}}));
    EXPECT_EQ(result->revised_prompt, k.revised);
    const auto body = json::parse(server.requests().back().body);
    EXPECT_EQ(body, (json{{"model", picked(mc::Provider::openai)}, {"prompt", "p"}, {"n", 1}, {"size", "auto"},
                          {"quality", "auto"}, {"background", "auto"}, {"output_format", "webp"}, {"stream", true},
                          {"partial_images", 3}}));
  }
}

TEST_F(ImageGenTest, OpenAiStreamFailures) {
  const std::string done = "data: {\"type\":\"done\",\"b64_json\":\"YQ==\",\"revised_prompt\":\"caf\xc3\xa9\"}\n\n";
  server_.on("POST", "/v1/images/generations",
             Reply::stream(kestrune::fakes::split_at(done, {52})));  // inside the two-byte character
  auto result = ImageGenTool{}.execute(
      {.prompt = "p", .provider = P::OpenAiGptImage15, .output_compression = 10, .stream = true, .api_key = "k"});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->revised_prompt, "caf\xc3\xa9");
  EXPECT_EQ(last_body("/v1/images/generations")["partial_images"], 0);
  EXPECT_FALSE(last_body("/v1/images/generations").contains("output_compression"));
  // A DALL·E word streams too: its model is a GPT Image model now.
  server_.on("POST", "/v1/images/generations", Reply::stream({done}));
  auto dalle = ImageGenTool{}.execute({.prompt = "p", .provider = P::OpenAiDallE3, .stream = true, .api_key = "k"});
  ASSERT_TRUE(dalle) << dalle.error().display();
  EXPECT_EQ(last_body("/v1/images/generations")["model"], picked(mc::Provider::openai));

  server_.on("POST", "/v1/images/generations", Reply::stream({"data: {\"type\":\"x\""}).cut());
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::OpenAiGptImage1, .stream = true, .api_key = "k"}),
            "Error reading stream chunk");
  server_.on("POST", "/v1/images/generations", Reply::json(401, "unauthorised caller"));
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::OpenAiGptImage1, .stream = true, .api_key = "k"}),
            "OpenAI API error (401 Unauthorized): unauthorised caller");
  EXPECT_EQ(run_error({.prompt = "p", .provider = P::OpenAiGptImage1, .stream = true, .api_key = "k\r\n"}),
            "Failed to send streaming request to OpenAI API");
}


// A model stored by an older release that its provider has retired goes out as the replacement it
// names, on every road, through services that refuse the retired one.
TEST_F(ImageGenTest, AStoredRetiredModelGoesOutAsItsReplacement) {
  const std::string pic = kPicture;
  const std::string data = R"({"data":[{"b64_json":")" + pic + R"("}]})";
  const std::string candidates = R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")" + pic + R"("}}]}}]})";
  const struct {
    P provider;
    mc::Provider table;
    std::string stored;
  } cases[] = {
      {P::OpenAiGptImage1, mc::Provider::openai, "gpt-image-1"},
      {P::OpenAiDallE3, mc::Provider::openai, "dall-e-3"},
      {P::XaiImagine, mc::Provider::xai, "grok-2-image-1212"},
      {P::GeminiFlash, mc::Provider::gemini, "gemini-2.5-flash-image"},
      {P::GoogleGenAi, mc::Provider::gemini, "imagen-4.0-generate-001"},
      {P::GoogleVertex, mc::Provider::vertex, "imagegeneration@006"},
  };
  for (const auto& c : cases) {
    const std::string sent = mc::current_id(c.table, c.stored);
    ASSERT_NE(sent, c.stored);
    std::string path = "/v1/images/generations";
    if (c.table == mc::Provider::gemini) path = "/v1beta/models/" + sent + ":generateContent";
    if (c.table == mc::Provider::vertex)
      path = "/vertex/v1/projects/proxy/locations/global/publishers/google/models/" + sent + ":generateContent";
    server_.on("POST", path, Reply::json(200, c.table == mc::Provider::gemini || c.table == mc::Provider::vertex
                                                  ? candidates
                                                  : data));
    ImageGenInput input{.prompt = "p", .provider = c.provider, .model = c.stored, .api_key = "k"};
    if (c.table == mc::Provider::vertex) input.base_url = server_.base_url();
    auto result = ImageGenTool{}.execute(input);
    ASSERT_TRUE(result) << c.stored << ": " << result.error().display();
    EXPECT_EQ(result->model, sent);
    EXPECT_TRUE(server_.refusals().empty()) << c.stored;
  }
}

// Every image model the catalogue offers today goes out as chosen and is taken.
TEST_F(ImageGenTest, EveryOfferedImageModelIsSentAsChosen) {
  const std::string pic = kPicture;
  server_.on("POST", "/v1/images/generations", Reply::json(200, R"({"data":[{"b64_json":")" + pic + R"("}]})"));
  const std::string candidates = R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")" + pic + R"("}}]}}]})";
  const std::pair<P, mc::Provider> roads[] = {{P::XaiImagine, mc::Provider::xai},
                                              {P::OpenAiGptImage1, mc::Provider::openai},
                                              {P::GeminiFlash, mc::Provider::gemini},
                                              {P::GoogleVertex, mc::Provider::vertex}};
  std::size_t sent = 0;
  for (const auto& [provider, table] : roads) {
    for (const mc::Model* model : mc::listed(table, mc::Use::image)) {
      const std::string id(model->id);
      if (table == mc::Provider::gemini)
        server_.on("POST", "/v1beta/models/" + id + ":generateContent", Reply::json(200, candidates));
      if (table == mc::Provider::vertex)
        server_.on("POST", "/vertex/v1/projects/proxy/locations/" + std::string(mc::vertex_location(id)) +
                               "/publishers/google/models/" + id + ":generateContent",
                   Reply::json(200, candidates));
      ImageGenInput input{.prompt = "p", .provider = provider, .model = id, .api_key = "k"};
      if (table == mc::Provider::vertex) input.base_url = server_.base_url();
      auto result = ImageGenTool{}.execute(input);
      ASSERT_TRUE(result) << id << ": " << result.error().display();
      EXPECT_EQ(result->model, id);
      ++sent;
    }
  }
  EXPECT_GE(sent, 4u);
  EXPECT_TRUE(server_.refusals().empty());
}

}  // namespace
}  // namespace image_gen
