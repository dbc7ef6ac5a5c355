// Lyria 2 against a loopback Vertex AI fake with gcloud as a script; the RealTime message layer
// on its own, its WAV read back with ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "base/base64.h"
#include "fakes/fake_server.h"
#include "process/child_process.h"
#include "model_catalogue/catalogue.h"
#include "tool_music_gen/music_gen.h"

namespace music_gen {
namespace {

using kestrune::fakes::FakeServer;
using kestrune::fakes::Reply;
using nlohmann::json;

std::filesystem::path scratch() {
  auto folder = std::filesystem::temp_directory_path() / ("music-gen-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// A gcloud that never answers: far past its short limit, at which its group is killed.
const std::string kHung = "exec sleep 60\n";

class LyriaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("GCP_PROJECT_ID");
    unsetenv("GCP_LOCATION");
    use_gcloud("[ \"$1 $2\" = \"auth print-access-token\" ] || exit 3\nprintf 'tok\\n'\n");
  }
  void TearDown() override {
    set_endpoints({});
    std::filesystem::remove_all(scratch());
  }
  // The limit leaves a loaded machine time to start the script; a hung one gets a short one.
  void use_gcloud(const std::string& script, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto path = scratch() / "gcloud";
    std::ofstream(path) << "#!/bin/sh\n" << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    Endpoints aimed;
    aimed.vertex = server_.base_url();
    aimed.gcloud_program = path.string();
    aimed.gcloud_timeout = limit;
    aimed.total_timeout = std::chrono::seconds(20);
    set_endpoints(aimed);
  }
  const std::string path_ = "/v1/projects/proj/locations/us-central1/publishers/google/models/" +
                            std::string(model_catalogue::pick(model_catalogue::Provider::vertex,
                                                              model_catalogue::Role::music)) +
                            ":predict";
  FakeServer server_;
};

TEST_F(LyriaTest, PredictsClipsInAnswerOrder) {
  server_.on("POST", path_, Reply::json(200, R"({"predictions":[{"audioContent":"QUJD"},{"bytesBase64Encoded":"QQ==",
      "audioContent":"ignored"}]})"));
  setenv("GCP_PROJECT_ID", "proj", 1);
  const struct {
    MusicGenInput input;
    std::string body;
  } cases[] = {
      {{.prompt = "jazz", .negative_prompt = "", .sample_count = 0},
       R"({"instances":[{"prompt":"jazz"}],"parameters":{"sample_count":1}})"},
      {{.prompt = "jazz", .negative_prompt = "drums", .seed = -7, .sample_count = 9},
       R"({"instances":[{"prompt":"jazz","negative_prompt":"drums","seed":-7}],"parameters":{"sample_count":4}})"},
      {{.prompt = "jazz"}, R"({"instances":[{"prompt":"jazz"}],"parameters":{"sample_count":1}})"},
  };
  for (const auto& c : cases) {
    auto result = lyria::generate(c.input);
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(result->clips, (std::vector<MusicGenClip>{{"QUJD", "wav", 3, 0}, {"QQ==", "wav", 1, 1}}));
    EXPECT_EQ(result->provider, "lyria");
    EXPECT_EQ(result->model, lyria::model_id());
    const auto sent = server_.requests().back();
    EXPECT_EQ(sent.body, c.body);
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
  }
}

// Lyria is asked in a region, on that region's host, unless GCP_LOCATION names another.
TEST_F(LyriaTest, EachLocationOnItsOwnHost) {
  auto aimed = endpoints();
  aimed.vertex = "http://{location}-aiplatform.localhost:" + std::to_string(server_.port());
  set_endpoints(aimed);
  server_.otherwise(Reply::json(200, R"({"predictions":[{"bytesBase64Encoded":"QQ=="}]})"));
  for (const auto& [location, host] : {std::pair<std::optional<std::string>, std::string>{std::nullopt, "us-central1-aiplatform"},
                                       {"europe-west4", "europe-west4-aiplatform"}}) {
    SCOPED_TRACE(location.value_or("(none)"));
    if (location) setenv("GCP_LOCATION", location->c_str(), 1);
    else unsetenv("GCP_LOCATION");
    auto result = lyria::generate({.prompt = "p", .gcp_project_id = "proj"});
    ASSERT_TRUE(result) << result.error().display();
    const auto sent = server_.requests().back();
    EXPECT_EQ(sent.header("Host"), host + ".localhost:" + std::to_string(server_.port()));
    EXPECT_EQ(sent.path, "/v1/projects/proj/locations/" + location.value_or("us-central1") +
                             "/publishers/google/models/" + lyria::model_id() + ":predict");
  }
  unsetenv("GCP_LOCATION");
  EXPECT_TRUE(server_.refusals().empty());
}

// GCP_LOCATION set for Gemini's sake to the global location, which does not serve Lyria, is
// refused before gcloud is asked or anything is sent, naming where Lyria is served.
TEST_F(LyriaTest, AWrongLocationIsNamedBeforeAnythingIsSent) {
  use_gcloud("exit 1\n");
  setenv("GCP_LOCATION", "global", 1);
  EXPECT_EQ(lyria::generate({.prompt = "p", .gcp_project_id = "proj"}).error().message,
            "Vertex AI does not serve " + lyria::model_id() +
                " at the location \"global\"; the locations that serve it: its regions, such as us-central1.");
  EXPECT_TRUE(server_.requests().empty());
  unsetenv("GCP_LOCATION");
}

TEST_F(LyriaTest, Failures) {
  const std::string gcloud_message =
      "Failed to obtain gcloud access token. Ensure gcloud CLI is installed and authenticated.";
  const struct {
    std::string gcloud;  // empty: the working script
    Reply reply;
    std::string error;
  } cases[] = {
      {"echo no >&2\nexit 1\n", Reply::json(200, "{}"), gcloud_message},
      {"printf '  \\n'\n", Reply::json(200, "{}"), gcloud_message},
      {kHung, Reply::json(200, "{}"), gcloud_message},
      {"", Reply::json(403, R"({"error":"denied"})"), R"(Vertex AI API error (403 Forbidden): {"error":"denied"})"},
      // The access token the request carried, echoed, is hidden.
      {"printf 'ya29.echoed\\n'\n", Reply::json(401, R"({"error":"ya29.echoed expired"})"),
       R"(Vertex AI API error (401 Unauthorized): {"error":"*** expired"})"},
      {"", Reply::json(200, R"({"other":[]})"), "Failed to parse Vertex AI response JSON"},
      {"", Reply::json(200, R"({"predictions":[]})"), "No audio clips returned from Vertex AI Lyria 2 API"},
      {"", Reply::json(200, R"({"predictions":[{"audioContent":"QQ=="},{"bytesBase64Encoded":"QQ"}]})"),
       "Failed to extract audio data from Vertex AI response"},
      {"", Reply::json(200, R"({"predictions":[{}]})"), "Failed to extract audio data from Vertex AI response"},
  };
  for (const auto& c : cases) {
    if (c.gcloud == kHung) use_gcloud(c.gcloud, std::chrono::milliseconds(500));
    else if (!c.gcloud.empty()) use_gcloud(c.gcloud);
    else use_gcloud("printf 'tok\\n'\n");
    server_.on("POST", path_, c.reply);
    auto result = lyria::generate({.prompt = "p", .gcp_project_id = "proj"});
    ASSERT_FALSE(result) << c.error;
    EXPECT_EQ(result.error().display(), "Execution failed: " + c.error);
  }
  EXPECT_EQ(lyria::generate({.prompt = "p"}).error().message,
            "GCP_PROJECT_ID not set. Provide gcp_project_id in input or set GCP_PROJECT_ID env var.");
  setenv("GCP_LOCATION", "x.evil.com/", 1);
  EXPECT_EQ(lyria::generate({.prompt = "p", .gcp_project_id = "proj"}).error().message,
            "Invalid Vertex AI location: x.evil.com/");
  EXPECT_EQ(server_.requests_to("POST", path_).size(), 6u);
  EXPECT_EQ(lyria::decode_predictions({{std::nullopt, std::nullopt}}).error().message,
            "Prediction 0 missing both bytesBase64Encoded and audioContent fields");
  EXPECT_EQ(lyria::decode_predictions({{"QQ==", std::nullopt}, {"@", std::nullopt}}).error().message,
            "Prediction 1 contains invalid base64 audio data");
}

// The predict reply's records: `predictions` required, two optional audio keys, array forms.
TEST(LyriaReplies, PredictReplyRecords) {
  const struct {
    std::string text;
    std::string error;  // empty: decodes
  } cases[] = {
      {R"({"predictions":[{"audioContent":"QQ==","safety":{}}],"metadata":{}})", ""},
      {R"([[["QQ==",null]]])", ""},
      {R"({"other":[]})", "missing field `predictions` at line 1 column 12"},
      {R"({"predictions":null})", "invalid type: null, expected a sequence at line 1 column 19"},
      {R"({"predictions":[{"audioContent":7}]})", "invalid type: integer `7`, expected a string at line 1 column 33"},
      {R"({"predictions":[["QQ=="]]})",
       "invalid length 1, expected struct LyriaPrediction with 2 elements at line 1 column 24"},
      {R"({"predictions":[],"predictions":[]})", "duplicate field `predictions` at line 1 column 31"},
      {R"({"predictions":[{"audioContent":"QQ)", "EOF while parsing a string at line 1 column 35"},
  };
  for (const auto& c : cases) {
    auto reply = kestrune::records::from_text<lyria::VertexPredictResponse>(c.text);
    EXPECT_EQ(reply ? std::string() : reply.error(), c.error) << c.text;
  }
  auto reply = kestrune::records::from_text<lyria::VertexPredictResponse>(R"({"predictions":[["QQ==",null],{"audioContent":"Qg=="}]})");
  ASSERT_TRUE(reply);
  auto clips = lyria::decode_predictions(reply->predictions);
  ASSERT_TRUE(clips);
  ASSERT_EQ(clips->size(), 2u);
  EXPECT_EQ(clips->at(1).base64_data, "Qg==");
}

TEST(LyriaRealtimeMessages, SettingsMessage) {
  EXPECT_EQ(lyria_realtime::music_generation_config({}).dump(),
            R"({"music_generation_config":{"guidance":4.0,"temperature":1.100000023841858}})");
  MusicGenInput input{.scale = "C_MAJOR_A_MINOR", .seed = -7, .density = -0.5F, .brightness = 0.25F, .bpm = 120,
                      .mute_bass = true, .mute_drums = false, .only_bass_and_drums = true};
  input.temperature = std::numeric_limits<float>::infinity();
  EXPECT_EQ(lyria_realtime::music_generation_config(input),
            json::parse(R"({"music_generation_config":{"bpm":120,"brightness":0.25,"density":0.0,"guidance":4.0,
                "mute_bass":true,"mute_drums":false,"only_bass_and_drums":true,"scale":"C_MAJOR_A_MINOR","seed":-7,
                "temperature":null}})"));
  input.density = 3.0F;
  EXPECT_EQ(lyria_realtime::music_generation_config(input)["music_generation_config"]["density"], 1.0);
}

TEST(LyriaRealtimeMessages, AudioFromEveryPlaceInOrder) {
  std::string buffer;
  const struct {
    std::string message;
    std::string appended;
  } cases[] = {
      {R"({"setupComplete":{}})", ""},
      {R"({"serverContent":{"audioChunks":[{"data":"QQ=="},{"data":"not base64"},{"mimeType":"x"}]}})", "A"},
      {R"({"serverContent":{"modelTurn":{"parts":[{"inlineData":{"data":"Qg=="}}]},"audioChunks":[{"data":"QQ=="}]},
          "data":"Qw=="})",
       "ABC"},
      {R"([1,2])", ""},
      {R"("QQ==")", ""},
  };
  for (const auto& c : cases) {
    const auto before = buffer.size();
    lyria_realtime::collect_audio(json::parse(c.message), buffer);
    EXPECT_EQ(buffer.substr(before), c.appended) << c.message;
  }
}

TEST(LyriaRealtimeMessages, WavHeaderAndFfprobe) {
  const auto small = lyria_realtime::wav_from_pcm("abcd");
  ASSERT_EQ(small.size(), 48u);
  EXPECT_EQ(small.substr(4, 4), std::string("\x28\0\0\0", 4));
  EXPECT_EQ(small.substr(40, 4), std::string("\x04\0\0\0", 4));

  std::string pcm;
  for (int i = 0; i < 4800; ++i)
    for (int channel = 0; channel < 2; ++channel) {
      const auto sample = static_cast<std::int16_t>(6000 * std::sin(i / (8.0 + channel)));
      pcm += static_cast<char>(sample & 0xFF);
      pcm += static_cast<char>((sample >> 8) & 0xFF);
    }
  const auto file = std::filesystem::temp_directory_path() / ("lyria-" + std::to_string(::getpid()) + ".wav");
  std::ofstream(file, std::ios::binary) << lyria_realtime::wav_from_pcm(pcm);
  const std::vector<std::string> args{"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels:format=duration",
                                      "-of", "json", file.string()};
  auto probe = kestrune::process::run("ffprobe", args);
  std::filesystem::remove(file);
  ASSERT_TRUE(probe && probe->succeeded());
  const auto answer = json::parse(probe->out.bytes);
  EXPECT_EQ(answer["streams"][0]["codec_name"], "pcm_s16le");
  EXPECT_EQ(answer["streams"][0]["sample_rate"], "48000");
  EXPECT_EQ(answer["streams"][0]["channels"], 2);
  EXPECT_EQ(answer["format"]["duration"], "0.100000");
}

}  // namespace
}  // namespace music_gen
