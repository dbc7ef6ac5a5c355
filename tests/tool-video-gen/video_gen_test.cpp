// Each video provider's job against a loopback fake speaking its documented wire format. Poll
// counts and pauses are settings: no test waits between polls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/base64.h"
#include "fakes/fake_server.h"
#include "model_catalogue/catalogue.h"
#include "model_catalogue/retired_services.h"
#include "process/child_process.h"
#include "support/retired_model_checks.h"
#include "support/temp_folder.h"
#include "tool_video_gen/video_gen.h"

namespace video_gen {
namespace {

using kestrune::fakes::FakeServer;
using kestrune::fakes::Reply;
using nlohmann::json;
using P = VideoGenProvider;
namespace mc = model_catalogue;

// A day before OpenAI's Videos API and Veo on the Gemini API were shut down, when they answered.
constexpr const char* kOpen = "2026-06-01";

std::string listed_front(mc::Provider provider, std::string_view day) {
  return std::string(mc::listed(provider, mc::Use::video, day).front()->id);
}
std::string picked(mc::Provider provider) { return std::string(mc::pick(provider, mc::Role::video)); }

// One folder for the program's run, removed at its end.
std::filesystem::path scratch() {
  static const kestrune::testing::TempFolder folder;
  return folder.path();
}

// A one-second MP4 made by ffmpeg, so a download can be read back by ffprobe.
const std::string& sample_mp4() {
  static const std::string bytes = [] {
    const auto file = scratch() / "sample.mp4";
    const std::vector<std::string> args{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=1:size=64x64:rate=5",
                                        "-c:v", "mpeg4", file.string()};
    auto made = kestrune::process::run("ffmpeg", args);
    EXPECT_TRUE(made && made->succeeded());
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }();
  return bytes;
}

// ffprobe's name for the first stream's codec of the base64 video.
std::string probe_codec(const std::string& base64) {
  const auto file = scratch() / "probe.mp4";
  std::ofstream(file, std::ios::binary) << kestrune::base::base64_decode(base64).value_or("");
  const std::vector<std::string> args{"-v", "error", "-show_entries", "stream=codec_name", "-of", "json", file.string()};
  auto probe = kestrune::process::run("ffprobe", args);
  if (!probe || !probe->succeeded()) return "unreadable";
  return json::parse(probe->out.bytes)["streams"][0]["codec_name"].get<std::string>();
}

class VideoGenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"OPENAI_API_KEY", "XAI_API_KEY", "GEMINI_API_KEY", "GCP_PROJECT_ID", "GCP_LOCATION"})
      unsetenv(name);
    Endpoints aimed;
    aimed.openai = aimed.xai = aimed.gemini = aimed.vertex = server_.base_url();
    aimed.job_polls = 4;
    aimed.veo_polls = 3;
    aimed.job_pause = aimed.veo_pause = std::chrono::milliseconds(0);
    aimed.total_timeout = std::chrono::seconds(20);
    aimed.idle_timeout = std::chrono::seconds(5);
    set_endpoints(aimed);
    // The services refuse a model they retired and an endpoint they shut, as they answer them.
    server_.check_requests(kestrune::testing::refusing_retired_models(kOpen));
  }
  void TearDown() override {
    set_endpoints({});
    std::filesystem::remove(scratch() / "probe.mp4");
  }
  std::string run_error(const VideoGenInput& input) {
    auto result = VideoGenTool{}.execute(input);
    EXPECT_FALSE(result);
    if (result) return {};
    EXPECT_EQ(result.error().kind, tool_error::ToolErrorKind::ExecutionFailed);
    return result.error().message;
  }
  // The same fake seen under another host name: a different origin.
  std::string other_host() const { return "http://localhost:" + std::to_string(server_.port()); }

  FakeServer server_;
};

TEST_F(VideoGenTest, MissingKeysAndSettings) {
  const struct {
    VideoGenInput input;
    std::string error;
  } cases[] = {
      {{.provider = P::GrokVideo}, "XAI_API_KEY not set. Provide api_key or set the environment variable."},
      {{.provider = P::SoraPro, .today = kOpen}, "OPENAI_API_KEY not set. Provide api_key or set the environment variable."},
      {{.provider = P::VeoGenAi, .today = kOpen}, "GEMINI_API_KEY not set. Provide api_key or set the environment variable."},
      {{.gcp_project_id = "", .provider = P::VeoVertex},
       "GCP_PROJECT_ID not set. Provide gcp_project_id or set the environment variable."},
      {{.aspect_ratio = "16:9 ", .gcp_project_id = "p", .provider = P::VeoVertex},
       "Invalid aspect ratio: 16:9 . Veo Vertex only supports 16:9 and 9:16"},
      {{.gcp_project_id = "p", .gcp_location = "", .provider = P::VeoVertex}, "Invalid Vertex AI location: "},
      {{.gcp_project_id = "p/../q", .provider = P::VeoVertex}, "Invalid Google Cloud project id: p/../q"},
      {{.first_frame_base64 = "aGVsbG8", .api_key = "k", .provider = P::Sora, .today = kOpen},
       "Failed to decode first_frame_base64"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_error(c.input), c.error);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(VideoGenTest, GrokSubmitPollAndDownload) {
  server_.on("POST", "/v1/videos/generations", Reply::json(200, R"({"id":"req-1"})"));
  server_.on("GET", "/v1/videos/req-1",
             {Reply::json(200, R"({"status":"pending","progress":10})"), Reply::json(200, R"({"status":"Completed"})"),
              Reply::json(200, R"({"status":"completed","results":[{"url":")" + server_.base_url() + "/files/v.mp4\"}]}")});
  server_.on("GET", "/files/v.mp4", Reply::text(200, sample_mp4(), "video/mp4"));
  auto result = VideoGenTool{}.execute(
      {.prompt = "waves", .first_frame_base64 = "iVBORw0KGgo=", .api_key = "xk", .provider = P::GrokVideo, .duration_seconds = 3});
  ASSERT_TRUE(result) << result.error().display();
  ASSERT_EQ(result->videos.size(), 1u);
  EXPECT_EQ(result->videos[0].size_bytes, sample_mp4().size());
  EXPECT_EQ(result->videos[0].index, 0u);
  EXPECT_EQ(probe_codec(result->videos[0].data), "mpeg4");
  EXPECT_EQ(result->provider, "grok_video");
  EXPECT_EQ(server_.requests_to("POST", "/v1/videos/generations").back().body,
            R"({"prompt":"waves","model":")" + picked(mc::Provider::xai) +
                R"(","duration":4,"image":{"url":"data:image/png;base64,iVBORw0KGgo="}})");
  EXPECT_EQ(server_.requests_to("GET", "/v1/videos/req-1").size(), 3u);
  EXPECT_EQ(server_.requests_to("GET", "/files/v.mp4").back().header("Authorization"), "Bearer xk");

  // An address on another host is fetched without the key; a "video" url wins over a failed status.
  server_.on("POST", "/v1/videos/generations", Reply::json(200, R"({"request_id":"req-2"})"));
  server_.on("GET", "/v1/videos/req-2",
             Reply::json(200, R"({"status":"failed","video":{"url":")" + other_host() + "/files/v.mp4\"}}"));
  result = VideoGenTool{}.execute({.prompt = "p", .api_key = "xk", .provider = P::GrokVideo, .duration_seconds = 15});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(server_.requests_to("GET", "/files/v.mp4").back().header("Authorization"), std::nullopt);
  EXPECT_EQ(json::parse(server_.requests_to("POST", "/v1/videos/generations").back().body),
            (json{{"prompt", "p"}, {"model", picked(mc::Provider::xai)}, {"duration", 15}}));
}

TEST_F(VideoGenTest, GrokFailures) {
  const struct {
    Reply submit;
    Reply status;
    std::string error;
  } cases[] = {
      {Reply::text(500, "down"), Reply::json(200, "{}"), "xAI Video API error (500 Internal Server Error): down"},
      {Reply::json(200, R"({"status":"queued"})"), Reply::json(200, "{}"), "Failed to parse Grok video creation response"},
      {Reply::json(200, R"({"id":"a","request_id":"a"})"), Reply::json(200, "{}"),
       "Failed to parse Grok video creation response"},
      {Reply::json(200, R"({"id":"j"})"), Reply::text(404, "gone"), "xAI Video status error (404 Not Found): gone"},
      {Reply::json(200, R"({"id":"j"})"), Reply::json(200, "[1]"), "Failed to parse Grok video status response"},
      {Reply::json(200, R"({"id":"j"})"), Reply::json(200, R"({"status":"pending","progress":-1})"),
       "Failed to parse Grok video status response"},
      {Reply::json(200, R"({"id":"j"})"), Reply::json(200, R"({"status":"failed"})"),
       "Grok video generation failed: Unknown error"},
      {Reply::json(200, R"({"id":"j"})"), Reply::json(200, R"({"status":"error","error":"nsfw"})"),
       "Grok video generation failed: nsfw"},
      {Reply::json(200, R"({"id":"j"})"), Reply::json(200, R"({"status":"complete","results":[{},{"url":"x"}]})"),
       "Grok video completed but no download URL found"},
      {Reply::json(200, R"({"id":"j"})"), Reply::json(200, R"({"status":"processing"})"),
       "Grok video generation timed out after 4 polls (0s)"},
      {Reply::json(200, R"({"id":"j"})"), Reply::json(200, R"({"status":"completed","video_url":"http://127.0.0.1:1/v"})"),
       "Failed to download Grok video"},
  };
  for (const auto& c : cases) {
    server_.on("POST", "/v1/videos/generations", c.submit);
    server_.on("GET", "/v1/videos/j", c.status);
    EXPECT_EQ(run_error({.prompt = "p", .api_key = "", .provider = P::GrokVideo}), c.error);
  }
  // No poll after a refused or undecodable submit; one per case after it, four for the time-out.
  EXPECT_EQ(server_.requests_to("GET", "/v1/videos/j").size(), 7u + 4u);
}

TEST_F(VideoGenTest, SoraFormPollAndContent) {
  server_.on("POST", "/v1/videos", Reply::json(200, R"({"id":"vid_1","status":"queued"})"));
  server_.on("GET", "/v1/videos/vid_1",
             {Reply::json(200, R"({"id":"vid_1","status":"in_progress","progress":50})"),
              Reply::json(200, R"({"id":"vid_1","status":"completed"})")});
  server_.on("GET", "/v1/videos/vid_1/content", Reply::text(200, sample_mp4(), "video/mp4"));
  const std::string png = kestrune::base::base64_encode(std::string("\x89PNG\r\n\x1a\n", 8));
  auto result = VideoGenTool{}.execute(
      {.prompt = "p", .first_frame_base64 = png, .api_key = "ok", .provider = P::SoraPro, .duration_seconds = 8,
       .today = kOpen});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->provider, "sora_pro");
  const std::string pro(mc::listed(mc::Provider::openai, mc::Use::video, kOpen).back()->id);
  EXPECT_EQ(result->model, pro);
  EXPECT_EQ(probe_codec(result->videos.at(0).data), "mpeg4");
  const auto create = server_.requests_to("POST", "/v1/videos").back();
  EXPECT_EQ(create.header("Authorization"), "Bearer ok");
  std::map<std::string, std::tuple<std::string, std::string, std::string>> parts;
  for (const auto& file : create.files) parts[file.name] = {file.filename, file.content_type, file.content};
  EXPECT_EQ(parts["model"], std::make_tuple("", "", pro));
  EXPECT_EQ(parts["size"], std::make_tuple("", "", "1280x720"));
  EXPECT_EQ(parts["seconds"], std::make_tuple("", "", "8"));
  EXPECT_EQ(parts["input_reference"], std::make_tuple("input_reference.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8)));

  const struct {
    Reply status;
    Reply content;
    std::string error;
  } cases[] = {
      {Reply::json(200, R"({"status":"completed"})"), Reply::text(200, "x"), "Failed to parse Sora status response"},
      {Reply::json(200, R"({"id":"vid_1","status":"failed"})"), Reply::text(200, "x"), "Sora render failed: Unknown error"},
      {Reply::json(200, R"({"id":"vid_1","status":"failed","error":{"message":"policy"}})"), Reply::text(200, "x"),
       "Sora render failed: policy"},
      {Reply::json(200, R"({"id":"vid_1","status":"cancelled"})"), Reply::text(200, "x"),
       "Sora render timed out after 4 polls"},
      {Reply::json(200, R"({"id":"vid_1","status":"completed"})"), Reply::text(403, "no"),
       "Sora download error (403 Forbidden): no"},
      {Reply::json(200, R"({"id":"vid_1","status":"completed"})"), Reply::text(200, sample_mp4()).cut(),
       "Failed to read Sora video bytes"},
  };
  for (const auto& c : cases) {
    server_.on("GET", "/v1/videos/vid_1", c.status);
    server_.on("GET", "/v1/videos/vid_1/content", c.content);
    EXPECT_EQ(run_error({.prompt = "p", .api_key = "ok", .provider = P::Sora, .today = kOpen}), c.error);
  }
  server_.on("POST", "/v1/videos", Reply::json(400, R"({"error":"bad size"})"));
  EXPECT_EQ(run_error({.prompt = "p", .api_key = "ok", .provider = P::Sora, .today = kOpen}),
            "Sora API error (400 Bad Request): bad size");
  // What the provider says reaches the error; the key it echoes does not.
  server_.on("POST", "/v1/videos", Reply::json(401, R"({"error":{"message":"Incorrect API key provided: sk-vid-7781"}})"));
  EXPECT_EQ(run_error({.prompt = "p", .api_key = "sk-vid-7781", .provider = P::Sora, .today = kOpen}),
            "Sora API error (401 Unauthorized): Incorrect API key provided: ***");
}

TEST_F(VideoGenTest, VeoGenAiBodyPollsAndDownloads) {
  const std::string veo = listed_front(mc::Provider::gemini, kOpen);
  const std::string op = "/v1beta/models/" + veo + "/operations/op1";
  server_.on("POST", "/v1beta/models/" + veo + ":predictLongRunning",
             Reply::json(200, R"({"name":"models/)" + veo + R"(/operations/op1"})"));
  // The first sample redirects within the API host (key kept), the second to another host (key dropped).
  server_.on("GET", op,
             {Reply::json(200, R"({"done":false})"),
              Reply::json(200, R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[
                  {"video":{"uri":")" + server_.base_url() + R"(/files/a?alt=media"}},{"image":{}},
                  {"video":{"uri":")" + server_.base_url() + R"(/files/b"}}]}}})")});
  server_.on("GET", "/files/a", Reply::text(302, "").header("Location", "/files/a2"));
  server_.on("GET", "/files/a2", Reply::text(200, sample_mp4(), "video/mp4"));
  server_.on("GET", "/files/b", Reply::text(307, "").header("Location", other_host() + "/files/b2"));
  server_.on("GET", "/files/b2", Reply::text(200, sample_mp4(), "video/mp4"));
  const std::string png = kestrune::base::base64_encode(std::string("\x89PNG\r\n\x1a\n0000", 12));
  auto result = VideoGenTool{}.execute({.prompt = "p",
                                        .negative_prompt = "rain",
                                        .first_frame_base64 = png,
                                        .last_frame_base64 = "R0lGODlh",
                                        .reference_images = std::vector<std::string>{"UklGRgAA", "a", "b", "c", "d"},
                                        .api_key = "gk",
                                        .sample_count = 9,
                                        .generate_audio = true,
                                        .provider = P::VeoGenAi,
                                        .duration_seconds = 8,
                                        .today = kOpen});
  ASSERT_TRUE(result) << result.error().display();
  ASSERT_EQ(result->videos.size(), 2u);
  EXPECT_EQ(result->videos[1].index, 1u);
  EXPECT_EQ(probe_codec(result->videos[1].data), "mpeg4");
  EXPECT_EQ(result->provider, "veo_genai");

  EXPECT_EQ(result->model, veo);
  const auto submit = server_.requests_to("POST", "/v1beta/models/" + veo + ":predictLongRunning").back();
  EXPECT_EQ(submit.target.find("key="), std::string::npos);
  EXPECT_EQ(submit.header("x-goog-api-key"), "gk");
  const json body = json::parse(submit.body);
  EXPECT_EQ(body["instances"][0]["image"], json::parse(R"({"inlineData":{"mimeType":"image/png","data":")" + png + "\"}}"));
  const json& parameters = body["parameters"];
  EXPECT_EQ(parameters["sampleCount"], 4);
  EXPECT_EQ(parameters["durationSeconds"], 8);
  EXPECT_EQ(parameters["generateAudio"], true);
  EXPECT_EQ(parameters["negativePrompt"], "rain");
  EXPECT_EQ(parameters["personGeneration"], "allow_all");
  EXPECT_EQ(parameters["lastFrame"]["inlineData"]["mimeType"], "image/gif");
  ASSERT_EQ(parameters["referenceImages"].size(), 3u);
  EXPECT_EQ(parameters["referenceImages"][0],
            json::parse(R"({"image":{"inlineData":{"mimeType":"image/webp","data":"UklGRgAA"}},"referenceType":"asset"})"));
  EXPECT_EQ(server_.requests_to("GET", op).back().header("x-goog-api-key"), "gk");
  EXPECT_EQ(server_.requests_to("GET", "/files/a2").back().header("x-goog-api-key"), "gk");
  EXPECT_EQ(server_.requests_to("GET", "/files/a").back().target, "/files/a?alt=media");
  EXPECT_EQ(server_.requests_to("GET", "/files/b2").back().header("x-goog-api-key"), std::nullopt);
}

TEST_F(VideoGenTest, VeoDownloadChecksAndOperationFailures) {
  std::string mp4_at_4(1024, '\0');
  mp4_at_4.replace(4, 4, "ftyp");
  std::string matroska(2000, 'x');
  matroska.replace(0, 4, "\x1A\x45\xDF\xA3");
  const std::string operation = "/v1beta/operations/o";
  const auto done_with = [&](const std::string& uri) {
    return Reply::json(200, R"({"done":true,"response":{"generateVideoResponse":{"generatedSamples":[{"video":{"uri":")" +
                                server_.base_url() + uri + "\"}}]}}}");
  };
  const struct {
    Reply poll;
    Reply file;
    std::string error;  // empty: success
  } cases[] = {
      {done_with("/f"), Reply::text(200, mp4_at_4), ""},
      {done_with("/f"), Reply::text(200, matroska), ""},
      {done_with("/f"), Reply::text(200, std::string(1023, 'x')),
       "Downloaded video too small (1023 bytes) \u2014 likely not a valid video"},
      {done_with("/f"), Reply::text(200, std::string(2000, 'a')),
       "Downloaded data (2000 bytes) doesn't look like a video file (header: [61, 61, 61, 61, 61, 61, 61, 61])"},
      {done_with("/f"), Reply::text(404, std::string(600, 'e')),
       "Video download failed (404 Not Found): " + std::string(600, 'e')},
      {done_with("/f"), Reply::text(302, "").header("Location", "/f"), "Failed to download GenAI video from URI"},
      {Reply::json(200, R"({"done":true,"error":{"code":3}})"), Reply::text(200, ""),
       R"(GenAI operation failed: {"code":3})"},
      {Reply::json(200, R"({"done":true})"), Reply::text(200, ""), "GenAI operation completed but no response data"},
      {Reply::json(200, R"({"done":true,"response":{}})"), Reply::text(200, ""),
       "No video data found in GenAI response or download failed"},
      {Reply::json(200, R"({"name":"o"})"), Reply::text(200, ""), "GenAI operation timed out after 3 polls"},
      {Reply::json(200, R"({"done":"yes"})"), Reply::text(200, ""), "Failed to parse GenAI operation status"},
      {Reply::text(500, "x"), Reply::text(200, ""), "GenAI operation poll error (500 Internal Server Error): x"},
  };
  server_.on("POST", "/v1beta/models/" + listed_front(mc::Provider::gemini, kOpen) + ":predictLongRunning",
             Reply::json(200, R"({"name":"operations/o"})"));
  for (const auto& c : cases) {
    server_.on("GET", operation, c.poll);
    server_.on("GET", "/f", c.file);
    auto result = VideoGenTool{}.execute({.prompt = "p", .api_key = "", .provider = P::VeoGenAi, .today = kOpen});
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error().display();
    } else {
      ASSERT_FALSE(result) << c.error;
      EXPECT_EQ(result.error().message, c.error);
    }
  }
  server_.on("POST", "/v1beta/models/" + listed_front(mc::Provider::gemini, kOpen) + ":predictLongRunning", Reply::json(200, "{}"));
  EXPECT_EQ(run_error({.prompt = "p", .api_key = "k", .provider = P::VeoGenAi, .today = kOpen}), "No operation name in Veo GenAI response");
}

TEST(VeoImageMime, FromTheFirstBytes) {
  const auto b64 = [](const std::string& bytes) { return kestrune::base::base64_encode(bytes); };
  const struct {
    std::string text;
    std::string mime;
  } cases[] = {
      {b64("\x89PNG\r\n\x1a\n...."), "image/png"}, {b64("GIF89a......"), "image/gif"}, {b64("GIF"), "image/gif"},
      {b64("RIFF....WAVE"), "image/webp"},          {b64("\xff\xd8\xff\xe0"), "image/jpeg"}, {"abcde", "image/jpeg"},
      {"", "image/jpeg"},                          {"!!!!not base64", "image/jpeg"},
  };
  for (const auto& c : cases) EXPECT_EQ(veo::detect_image_mime(c.text), c.mime) << c.text;
}

// A gcloud that never answers: far past its short limit, at which its group is killed.
const std::string kHung = "exec sleep 60\n";

class VeoVertexTest : public VideoGenTest {
 protected:
  // The limit leaves a loaded machine time to start the script; a hung one gets a short one.
  void use_gcloud(const std::string& script, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto path = scratch() / "gcloud";
    std::ofstream(path) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    auto aimed = endpoints();
    aimed.gcloud_program = path.string();
    aimed.gcloud_timeout = limit;
    set_endpoints(aimed);
  }
};

TEST_F(VeoVertexTest, TokenSubmitFetchAndInlineVideos) {
  use_gcloud("[ \"$1 $2\" = \"auth print-access-token\" ] || exit 3\nprintf 'ya29.tok\\n'\n");
  const std::string model = "/v1/projects/proj-1/locations/europe-west4/publishers/google/models/veo-3.1-generate-001";
  server_.on("POST", model + ":predictLongRunning", Reply::json(200, R"({"name":"ops/1"})"));
  const std::string video = kestrune::base::base64_encode(sample_mp4());
  server_.on("POST", model + ":fetchPredictOperation",
             {Reply::json(200, R"({"name":"ops/1"})"),
              Reply::json(200, R"({"done":true,"response":{"videos":[{"gcsUri":"gs://x"},{"bytesBase64Encoded":"",
                  "videoContent":"QQ=="},{"bytesBase64Encoded":")" + video + R"("},{"videoContent":")" + video + "\"}]}}")});
  setenv("GCP_PROJECT_ID", "proj-1", 1);
  setenv("GCP_LOCATION", "europe-west4", 1);
  auto result = VideoGenTool{}.execute({.prompt = "p", .first_frame_base64 = "QQ==", .api_key = "unused",
                                        .gcp_project_id = "", .sample_count = 6, .provider = P::VeoVertex,
                                        .duration_seconds = 8});
  ASSERT_TRUE(result) << result.error().display();
  ASSERT_EQ(result->videos.size(), 2u);
  EXPECT_EQ(probe_codec(result->videos[0].data), "mpeg4");
  EXPECT_EQ(result->provider, "veo_vertex");
  const auto submit = server_.requests_to("POST", model + ":predictLongRunning").back();
  EXPECT_EQ(submit.header("Authorization"), "Bearer ya29.tok");
  EXPECT_EQ(json::parse(submit.body), json::parse(R"({"instances":[{"prompt":"p"}],"parameters":{"addWatermark":true,
      "aspectRatio":"16:9","durationSeconds":"8","includeRaiReason":true,"personGeneration":"allow_all",
      "resolution":"720p","sampleCount":4}})"));
  const auto polls = server_.requests_to("POST", model + ":fetchPredictOperation");
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(json::parse(polls.back().body), json::parse(R"({"operationName":"ops/1"})"));
  EXPECT_EQ(polls.back().header("Authorization"), "Bearer ya29.tok");
}

// Veo is asked in a region, on that region's host, unless the user names a location: a
// multi-region's host is its own. The submit and the polls go to the same address.
TEST_F(VeoVertexTest, EachLocationOnItsOwnHost) {
  use_gcloud("echo tok\n");
  auto aimed = endpoints();
  aimed.vertex = "http://{location}-aiplatform.localhost:" + std::to_string(server_.port());
  set_endpoints(aimed);
  const std::string video = kestrune::base::base64_encode(sample_mp4());
  unsetenv("GCP_LOCATION");
  for (const auto& [location, host] : {std::pair<std::optional<std::string>, std::string>{std::nullopt, "us-central1-aiplatform"},
                                       {"us", "aiplatform.us.rep"}, {"us-east4", "us-east4-aiplatform"}}) {
    const std::string model = "/v1/projects/p/locations/" + location.value_or("us-central1") +
                              "/publishers/google/models/veo-3.1-generate-001";
    SCOPED_TRACE(model);
    server_.on("POST", model + ":predictLongRunning", Reply::json(200, R"({"name":"ops/1"})"));
    server_.on("POST", model + ":fetchPredictOperation",
               Reply::json(200, R"({"done":true,"response":{"videos":[{"bytesBase64Encoded":")" + video + "\"}]}}"));
    const std::size_t before = server_.requests().size();
    auto result = VideoGenTool{}.execute({.prompt = "p", .gcp_project_id = "p", .gcp_location = location,
                                          .provider = P::VeoVertex, .duration_seconds = 8, .model = "veo-3.1-generate-001"});
    ASSERT_TRUE(result) << result.error().display();
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), before + 2);
    for (std::size_t i = before; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].header("Host"), host + ".localhost:" + std::to_string(server_.port()));
    }
  }
  EXPECT_TRUE(server_.refusals().empty());
}

// A location that does not serve Veo (the global one, which serves Gemini models alone) is
// refused before gcloud is asked or anything is sent, naming where Veo is served.
TEST_F(VeoVertexTest, AWrongLocationIsNamedBeforeAnythingIsSent) {
  use_gcloud("echo tok\n");
  setenv("GCP_LOCATION", "global", 1);
  const VideoGenInput veo{
      .prompt = "p", .gcp_project_id = "p", .provider = P::VeoVertex, .model = "veo-3.1-generate-001"};
  EXPECT_EQ(run_error(veo),
            "Vertex AI does not serve veo-3.1-generate-001 at the location \"global\"; the locations that serve it: "
            "its regions, such as us-central1.");
  EXPECT_TRUE(server_.requests().empty());
  unsetenv("GCP_LOCATION");
}

TEST_F(VeoVertexTest, GcloudAndOperationFailures) {
  const std::string model = "/v1/projects/p/locations/us-central1/publishers/google/models/veo-3.1-generate-001";
  server_.on("POST", model + ":predictLongRunning", Reply::json(200, R"({"name":"ops/1"})"));
  const struct {
    std::string script;
    Reply poll;
    std::string error;
  } cases[] = {
      {"echo denied >&2\nexit 1\n", Reply::json(200, "{}"), "gcloud auth failed: denied\n"},
      {kHung, Reply::json(200, "{}"), "gcloud auth failed: timed out"},
      {"echo t\n", Reply::json(200, R"({"done":true,"error":{"message":"quota"}})"),
       R"(Vertex operation failed: {"message":"quota"})"},
      {"echo t\n", Reply::json(200, R"({"done":true,"response":{"videos":[{"bytesBase64Encoded":"QQ"}]}})"),
       "Failed to decode bytesBase64Encoded"},
      {"echo t\n", Reply::json(200, R"({"done":true,"response":{"videos":[{"videoContent":"Q"}]}})"),
       "Failed to decode videoContent"},
      {"echo t\n", Reply::json(200, R"({"done":true,"response":{"videos":[{"gcsUri":"gs://b"}]}})"),
       "No video data found in Vertex response"},
      {"echo t\n", Reply::json(200, R"({"done":false})"), "Vertex operation timed out after 3 polls"},
      {"echo t\n", Reply::text(401, "expired"), "Vertex operation poll error (401 Unauthorized): expired"},
  };
  for (const auto& c : cases) {
    if (c.script == kHung) use_gcloud(c.script, std::chrono::milliseconds(500));
    else use_gcloud(c.script);
    server_.on("POST", model + ":fetchPredictOperation", c.poll);
    EXPECT_EQ(run_error({.prompt = "p", .gcp_project_id = "p", .provider = P::VeoVertex}), c.error);
  }
  auto aimed = endpoints();
  aimed.gcloud_program = (scratch() / "no-gcloud").string();
  set_endpoints(aimed);
  EXPECT_EQ(run_error({.prompt = "p", .gcp_project_id = "p", .provider = P::VeoVertex}),
            "Failed to run gcloud. Ensure gcloud CLI is installed and authenticated.");
}


// From the day OpenAI shut its Videos API, and Google Veo on the Gemini API, the words that called
// them answer in words what was shut down and send nothing; the day before, they still sent.
TEST_F(VideoGenTest, ShutServicesSayWhatClosedAndSendNothing) {
  const std::pair<P, mc::Service> words[] = {
      {P::Sora, mc::Service::openai_videos}, {P::SoraPro, mc::Service::openai_videos}, {P::VeoGenAi, mc::Service::gemini_veo}};
  for (const auto& [provider, service] : words) {
    const std::string day(mc::retired_service(service).shutdown);
    const auto said = mc::service_gone(service, day);
    ASSERT_TRUE(said);
    EXPECT_EQ(run_error({.prompt = "p", .api_key = "k", .provider = provider, .today = day}), *said);
  }
  EXPECT_TRUE(server_.requests().empty());
  server_.on("POST", "/v1/videos", Reply::json(500, "{}"));
  EXPECT_EQ(run_error({.prompt = "p", .api_key = "k", .provider = P::Sora, .today = kOpen}),
            "Sora API error (500 Internal Server Error): Internal Server Error");
  EXPECT_EQ(server_.requests_to("POST", "/v1/videos").size(), 1u);
}

// Every video model the catalogue offers today on the open roads goes out as chosen, and a stored
// one its provider retired goes out as the replacement it names, through services that refuse it.
TEST_F(VeoVertexTest, OfferedAndStoredModelsGoOutAsTheCatalogueNamesThem) {
  server_.check_requests(kestrune::testing::refusing_retired_models());
  use_gcloud("echo tok\n");
  const std::string project = "/v1/projects/p/locations/us-central1/publishers/google/models/";
  const std::string video = kestrune::base::base64_encode(sample_mp4());
  std::vector<std::pair<std::string, std::string>> choices;  // chosen, sent
  for (const mc::Model* model : mc::listed(mc::Provider::vertex, mc::Use::video))
    choices.emplace_back(model->id, model->id);
  choices.emplace_back("veo-2.0-generate-001", mc::current_id(mc::Provider::vertex, "veo-2.0-generate-001"));
  for (const auto& [chosen, sent] : choices) {
    server_.on("POST", project + sent + ":predictLongRunning", Reply::json(200, R"({"name":"ops/1"})"));
    server_.on("POST", project + sent + ":fetchPredictOperation",
               Reply::json(200, R"({"done":true,"response":{"videos":[{"bytesBase64Encoded":")" + video + "\"}]}}"));
    auto result = VideoGenTool{}.execute(
        {.prompt = "p", .gcp_project_id = "p", .provider = P::VeoVertex, .duration_seconds = 8, .model = chosen});
    ASSERT_TRUE(result) << chosen << ": " << result.error().display();
    EXPECT_EQ(result->model, sent);
  }
  ASSERT_NE(choices.back().first, choices.back().second);
  server_.on("POST", "/v1/videos/generations", Reply::json(200, R"({"request_id":"r"})"));
  server_.on("GET", "/v1/videos/r", Reply::json(200, R"({"status":"done","video":{"url":")" + server_.base_url() + "/v.mp4\"}}"));
  server_.on("GET", "/v.mp4", Reply::text(200, sample_mp4(), "video/mp4"));
  for (const mc::Model* model : mc::listed(mc::Provider::xai, mc::Use::video)) {
    auto result = VideoGenTool{}.execute(
        {.prompt = "p", .api_key = "xk", .provider = P::GrokVideo, .model = std::string(model->id)});
    ASSERT_TRUE(result) << model->id << ": " << result.error().display();
    EXPECT_EQ(json::parse(server_.requests_to("POST", "/v1/videos/generations").back().body)["model"], model->id);
  }
  EXPECT_TRUE(server_.refusals().empty());
}

}  // namespace
}  // namespace video_gen
