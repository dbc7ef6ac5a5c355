// generate_music through the headless shell: the managed road against a loopback fake of the
// maker's service, the direct road with Lyria 2 against a fake Vertex AI and gcloud as a script;
// usage rows (seconds from the WAV header), tool-log entries, provider words.
#include <gtest/gtest.h>

#include <fstream>

#include "base/base64.h"
#include "commands/media/media_service_fixture.h"
#include "commands/media/wav_duration.h"
#include "commands/tool_log/tool_log_entry.h"
#include "platform/tool_log_dir.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "tool_music_gen/music_gen.h"

namespace kestrune::commands::media {
namespace {

using nlohmann::json;
using fakes::Reply;

// A 16-bit stereo WAV at `rate` samples a second holding `data_bytes` of silence.
std::string wav(std::uint32_t rate, std::uint32_t data_bytes) {
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  std::string out = "RIFF" + u32(36 + data_bytes) + "WAVE";
  out += "fmt " + u32(16) + u16(1) + u16(2) + u32(rate) + u32(rate * 4) + u16(4) + u16(16);
  out += "data" + u32(data_bytes) + std::string(data_bytes, '\0');
  return out;
}

TEST(WavSeconds, HeaderOrByteCount) {
  const auto two_seconds = base::base64_encode(wav(48'000, 48'000 * 4 * 2));
  EXPECT_DOUBLE_EQ(*wav_seconds(two_seconds, 44 + 48'000 * 4 * 2), 2.0);
  // A header claiming more samples than the clip holds counts what is there.
  EXPECT_DOUBLE_EQ(*wav_seconds(two_seconds, 44 + 48'000 * 4), 1.0);
  EXPECT_FALSE(wav_seconds(base::base64_encode("ID3 not a wave file at all"), 26));
  EXPECT_FALSE(wav_seconds("", 0));
  EXPECT_DOUBLE_EQ(clip_seconds(base::base64_encode("mp3 bytes"), 176'400), 2.0);
}

class MusicCommands : public testing::MediaServiceTest {
 protected:
  static void SetUpTestSuite() {
    MediaServiceTest::SetUpTestSuite();
    log_folder_ = new testing::TempFolder();
    platform::set_tool_log_dir(log_folder_->str());
  }
  static void TearDownTestSuite() {
    MediaServiceTest::TearDownTestSuite();
    delete log_folder_;
    log_folder_ = nullptr;
  }
  void SetUp() override {
    MediaServiceTest::SetUp();
    log_lines_before_ = read_tool_log().size();
    env_.unset("GCP_PROJECT_ID");
    env_.set("GCP_LOCATION", "us-central1");
    saved_ = music_gen::endpoints();
    auto endpoints = saved_;
    endpoints.vertex = fake_.base_url();
    endpoints.gcloud_program = folder_.script("gcloud", "echo tok-1").string();
    music_gen::set_endpoints(endpoints);
  }
  void TearDown() override {
    MediaServiceTest::TearDown();
    music_gen::set_endpoints(saved_);
  }
  static json read_tool_log() {
    json lines = json::array();
    const auto dir = platform::tool_log_dir();
    if (!dir) return lines;
    std::ifstream in(tool_log::tool_log_path(*dir));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
  }
  json tool_log_lines() {
    runtime::wait_idle();
    auto lines = read_tool_log();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(log_lines_before_));
    return lines;
  }
  json ok(json request) {
    auto reply = invoke("generate_music", std::move(request));
    EXPECT_TRUE(reply.ok) << reply.json;
    return json::parse(reply.json);
  }

  testing::TempFolder folder_;
  testing::ScopedEnv env_;
  music_gen::Endpoints saved_;
  std::size_t log_lines_before_ = 0;
  static inline testing::TempFolder* log_folder_ = nullptr;
};

TEST_F(MusicCommands, ManagedRoadSendsModelPromptAndDurationOnly) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/audio/music",
           Reply::json(200, R"({"audio_clips":[{"base64":"AAAAAAAA","format":"mp3","size_bytes":999,"index":7}],)"
                            R"("model":"lyria-2","request_id":"req-m"})"));
  struct Case {
    json request;
    json body;
    int seconds;
  };
  const Case cases[] = {
      {{{"prompt", "calm piano"}, {"provider", "lyria_realtime"}, {"durationSeconds", 12}, {"negativePrompt", "drums"},
        {"seed", 4}, {"sampleCount", 2}, {"gcpProjectId", "proj"}, {"bpm", 90}, {"muteBass", true}},
       {{"model", "lyria-2"}, {"prompt", "calm piano"}, {"duration_seconds", 12}},
       12},
      {{{"prompt", "calm piano"}, {"provider", "lyria"}}, {{"model", "lyria-2"}, {"prompt", "calm piano"}}, 30},
      {{{"prompt", "calm piano"}, {"provider", "Lyria"}}, {{"model", "Lyria"}, {"prompt", "calm piano"}}, 30},
  };
  std::size_t index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    rows("DELETE usage;");
    auto answer = ok(c.request);
    EXPECT_EQ(sent_body("/tai/v1/audio/music", index++), c.body);
    EXPECT_EQ(answer["jobId"], "req-m");
    EXPECT_EQ(answer["provider"], c.request["provider"]);
    EXPECT_EQ(answer["model"], "lyria-2");
    EXPECT_EQ(answer["audioClips"],
              json::array({{{"base64Data", "AAAAAAAA"}, {"format", "mp3"}, {"sizeBytes", 6}, {"index", 0}}}));
    EXPECT_TRUE(answer["processingTimeMs"].is_number_unsigned());
    const auto usage = rows("SELECT source, model, music_seconds FROM usage;");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0], (json{{"source", "music"}, {"model", "lyria-2"}, {"music_seconds", c.seconds}}));
  }
  EXPECT_TRUE(tool_log_lines().empty());
}

TEST_F(MusicCommands, ManagedRepliesAndFailures) {
  use_managed_service();
  fake_.on("POST", "/tai/v1/audio/music",
           Reply::json(200, R"({"model":"lyria-2","request_id":""})").header("X-TAI-Request-Id", "hdr-1"));
  auto empty = ok({{"prompt", "p"}, {"provider", "lyria"}});
  EXPECT_EQ(empty["jobId"], "hdr-1");
  EXPECT_EQ(empty["audioClips"], json::array());
  EXPECT_EQ(rows("SELECT * FROM usage;").size(), 1u);

  rows("DELETE usage;");
  fake_.on("POST", "/tai/v1/audio/music", Reply::json(200, R"({"audio_clips":[{"format":"wav"}]})"));
  EXPECT_TRUE(failure("generate_music", {{"prompt", "p"}, {"provider", "lyria"}}).starts_with("Trellion AI error: "));
  fake_.on("POST", "/tai/v1/audio/music", Reply::json(400, R"({"error":{"message":"blocked by content_policy"}})"));
  EXPECT_TRUE(failure("generate_music", {{"prompt", "p"}, {"provider", "lyria"}}).starts_with("Trellion AI error: "));
  EXPECT_TRUE(rows("SELECT * FROM usage;").empty());

  EXPECT_FALSE(invoke("generate_music", {{"prompt", "p"}, {"provider", "lyria"}, {"bpm", 70000}}).ok);
  EXPECT_FALSE(invoke("generate_music", {{"prompt", "p"}, {"provider", "lyria"}, {"seed", 1.5}}).ok);
  EXPECT_FALSE(invoke("generate_music", {{"prompt", "p"}}).ok);
}

TEST_F(MusicCommands, DirectRoadWithLyria2CountsSecondsFromTheWavHeader) {
  const auto path = "/v1/projects/proj-1/locations/us-central1/publishers/google/models/lyria-002:predict";
  // 48 kHz stereo: 192,000 bytes a second; 2.5 s and 0.5 s.
  const auto first = base::base64_encode(wav(48'000, 480'000));
  const auto second = base::base64_encode(wav(48'000, 96'000));
  fake_.on("POST", path,
           Reply::json(200, json{{"predictions", json::array({{{"bytesBase64Encoded", first}},
                                                              {{"audioContent", second}}})}}
                                .dump()));
  auto answer = ok({{"prompt", "calm piano"}, {"provider", "lyria"}, {"gcpProjectId", "proj-1"}, {"sampleCount", 2}});
  EXPECT_EQ(answer["provider"], "lyria");
  EXPECT_EQ(answer["model"], "lyria-002");
  EXPECT_EQ(answer["jobId"].get<std::string>().size(), 36u);
  ASSERT_EQ(answer["audioClips"].size(), 2u);
  EXPECT_EQ(answer["audioClips"][0]["base64Data"], first);
  EXPECT_EQ(answer["audioClips"][1]["index"], 1);
  const auto sent = fake_.requests_to("POST", path);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");

  // Whole seconds per clip: 2 + 0; the tool log prices 3.0 seconds.
  const auto usage = rows("SELECT source, model, music_seconds FROM usage;");
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0], (json{{"source", "music"}, {"model", "lyria-002"}, {"music_seconds", 2}}));
  const auto log = tool_log_lines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["tool"], "generate_music");
  EXPECT_EQ(log[0]["source"], "music_view");
  EXPECT_EQ(log[0]["provider"], "lyria");
  EXPECT_EQ(log[0]["model"], "lyria-002");
  EXPECT_EQ(log[0]["status"], "ok");
  EXPECT_TRUE(log[0]["outputSummary"].get<std::string>().starts_with("2 clip(s), "));
  EXPECT_TRUE(log[0].contains("cost"));
}

TEST_F(MusicCommands, DirectRoadFailures) {
  EXPECT_EQ(failure("generate_music", {{"prompt", "p"}, {"provider", "Lyria"}}), "Unknown music provider: Lyria");
  EXPECT_TRUE(tool_log_lines().empty());

  // No project anywhere: the tool's own text, one error entry, no usage row.
  const auto text = failure("generate_music", {{"prompt", "p"}, {"provider", "lyria"}});
  EXPECT_NE(text.find("GCP_PROJECT_ID not set"), std::string::npos) << text;
  const auto log = tool_log_lines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["status"], "error");
  EXPECT_EQ(log[0]["model"], "");
  EXPECT_EQ(log[0]["outputSummary"], "");
  EXPECT_FALSE(log[0].contains("cost"));
  EXPECT_TRUE(rows("SELECT * FROM usage;").empty());
}

}  // namespace
}  // namespace kestrune::commands::media
