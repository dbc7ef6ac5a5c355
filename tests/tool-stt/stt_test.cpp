#include "tool_stt/stt.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/fake_server.h"
#include "model_catalogue/catalogue.h"
#include "support/retired_model_checks.h"

namespace stt {
namespace {

using kestrune::fakes::FakeServer;
using kestrune::fakes::Reply;

TEST(SttSupport, MimeTypesFromTheLastExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Speech.MP3", "audio/mpeg"}, {"take.2.Ogg", "audio/ogg"}, {"voice", "application/octet-stream"},
      {"wav", "audio/wav"},         {"voice.", "application/octet-stream"}, {"clip.m4a", "audio/mp4"},
      {"clip.mp4", "audio/mp4"},    {"clip.aac", "application/octet-stream"}, {"a.flac", "audio/flac"},
      {"a.webm", "audio/webm"},     {"a.mpga", "audio/mpeg"},
  };
  for (const auto& [name, mime] : cases) EXPECT_EQ(audio_mime_type(name), mime) << name;
}

TEST(SttSupport, FormatsKeysAndReplies) {
  EXPECT_TRUE(validate_response_format("verbose_json"));
  EXPECT_EQ(validate_response_format("JSON").error().display(),
            "Invalid input: Unsupported response format 'JSON'. Must be one of: json, text, srt, verbose_json, vtt");
  ::unsetenv("OPENAI_API_KEY");
  const auto missing = resolve_api_key(std::string());
  EXPECT_EQ(missing.error().message, "No API key provided. Set OPENAI_API_KEY or pass api_key in input.");
  EXPECT_EQ(missing.error().message.size(), 65u);
  ::setenv("OPENAI_API_KEY", "env-key", 1);
  EXPECT_EQ(resolve_api_key(std::string()), "env-key");
  EXPECT_EQ(resolve_api_key(std::string("mine")), "mine");
  ::unsetenv("OPENAI_API_KEY");

  EXPECT_EQ(parse_response(R"({"text":"hi","language":"en","duration":1.5,"segments":[]})", "verbose_json", 200), "hi");
  EXPECT_EQ(parse_response("{\"text\":\"hi\"}\n", "json", 200), "hi");
  for (const std::string body : {R"({"text":"hi"} x)", R"({"text":1})", R"({"other":1})", R"({"text":"a","text":"b"})",
                                 "", "[1]"}) {
    auto parsed = parse_response(body, "json", 200);
    ASSERT_FALSE(parsed) << body;
    EXPECT_EQ(parsed.error().kind, tool_error::ToolErrorKind::Parse);
    EXPECT_TRUE(parsed.error().display().starts_with("Parse error: Failed to parse Whisper JSON response: "));
  }
  EXPECT_EQ(parse_response("\n1\n00:00 --> 00:01\nhi\n\n", "srt", 200), "\n1\n00:00 --> 00:01\nhi\n\n");
}

// The JSON reply is a `WhisperJsonResponse`; one that is not says after the lead-in its status and
// that the answer was not understood, never the decoder's words.
TEST(SttSupport, JsonRepliesThatAreNotTheRecordAreNotUnderstood) {
  const std::string lead = "Failed to parse Whisper JSON response: 200 OK: the answer was not understood ";
  const std::string shape = "(unexpected JSON)";
  const struct {
    std::string body;
    std::string error;  // empty: decodes to "hi"
  } cases[] = {
      {R"({"words":[{"w":1}],"text":"hi"})", ""},
      {R"(["hi"])", ""},
      {"[]", shape},
      {R"({"text":"hi"} x)", "(not JSON)"},
      {R"({"text":1})", shape},
      {R"({"text":null})", shape},
      {R"({"other":1})", shape},
      {R"({"text":"a","text":"b"})", shape},
      {R"({"text":"h)", "(not JSON)"},
      {"", "(an empty body)"},
      {"1", shape},
      {"<!doctype html><html><body>Bad gateway</body></html>", "(an HTML page)"},
  };
  for (const auto& c : cases)
    for (const std::string format : {"json", "verbose_json"}) {
      auto parsed = parse_response(c.body, format, 200);
      if (c.error.empty()) {
        EXPECT_EQ(parsed, "hi") << c.body;
        continue;
      }
      ASSERT_FALSE(parsed) << c.body;
      EXPECT_EQ(parsed.error().kind, tool_error::ToolErrorKind::Parse);
      EXPECT_EQ(parsed.error().message, lead + c.error) << c.body;
    }
  // The tool says the status it was answered with.
  FakeServer server;
  set_default_base_url(server.base_url());
  server.on("POST", "/v1/audio/transcriptions", Reply::text(203, "<html>proxy</html>", "text/html"));
  EXPECT_EQ(SttTool::execute({.audio = "aGk=", .filename = "a.wav", .response_format = "json", .api_key = "k"})
                .error()
                .display(),
            "Parse error: Failed to parse Whisper JSON response: 203 Non-Authoritative Information: the answer was "
            "not understood (an HTML page)");
}

TEST(SttSupport, PcmToWav) {
  const std::string empty = pcm_to_wav("", 24000, 1, 16);
  ASSERT_EQ(empty.size(), 44u);
  EXPECT_EQ(empty.substr(0, 4), "RIFF");
  EXPECT_EQ(static_cast<unsigned char>(empty[4]), 36u);
  EXPECT_EQ(empty.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(empty.substr(36, 4), "data");
  const std::string wav = pcm_to_wav(std::string(48000, '\1'), 24000, 1, 16);
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(wav[at + static_cast<std::size_t>(i)]);
    return v;
  };
  EXPECT_EQ(u32(28), 48000u);                        // byte rate
  EXPECT_EQ(static_cast<unsigned char>(wav[32]), 2u);  // block alignment
  EXPECT_EQ(u32(40), 48000u);
  EXPECT_EQ(wav.size(), 48044u);
}

class SttToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_default_base_url(server_.base_url());
    server_.check_requests(kestrune::testing::refusing_retired_models());
  }
  FakeServer server_;
};

// A day OpenAI served whisper-1, its model that answers with timings.
constexpr std::string_view kTimedDay = "2027-01-02";

TEST_F(SttToolTest, PostsEveryPartAndReadsTheReply) {
  server_.check_requests(kestrune::testing::refusing_retired_models(std::string(kTimedDay)));
  server_.on("POST", "/v1/audio/transcriptions", Reply::text(200, "1\nhello\n"));
  auto result = SttTool::execute({.audio = "aGVsbG8=", .filename = "clip.WAV", .response_format = "srt",
                                  .language = "en", .api_key = "k", .temperature = 0.2F,
                                  .today = std::string(kTimedDay)});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->text, "1\nhello\n");
  // Subtitles are the timed model's alone.
  const std::string model = "whisper-1";
  EXPECT_EQ(result->model, model);
  const auto sent = server_.requests_to("POST", "/v1/audio/transcriptions").back();
  EXPECT_EQ(sent.header("Authorization"), "Bearer k");
  std::map<std::string, kestrune::fakes::ReceivedFile> parts;
  for (const auto& part : sent.files) parts[part.name] = part;
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts["file"].filename, "clip.WAV");
  EXPECT_EQ(parts["file"].content_type, "audio/wav");
  EXPECT_EQ(parts["file"].content, "hello");
  EXPECT_EQ(parts["model"].content, model);
  EXPECT_EQ(parts["response_format"].content, "srt");
  EXPECT_EQ(parts["language"].content, "en");
  EXPECT_EQ(parts["temperature"].content, "0.2");
}

TEST_F(SttToolTest, FailuresInTheirOrder) {
  ::unsetenv("OPENAI_API_KEY");
  struct Case {
    SttInput input;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{.audio = "", .filename = "a.wav", .response_format = "SRT"},
       "Invalid input: Unsupported response format 'SRT'. Must be one of: json, text, srt, verbose_json, vtt"},
      {{.audio = "", .filename = "a.wav"}, "Invalid input: No API key provided. Set OPENAI_API_KEY or pass api_key in input."},
      {{.audio = "", .filename = "a.wav", .api_key = "k", .temperature = 1.5F},
       "Invalid input: Temperature must be between 0.0 and 1.0, got 1.5"},
      {{.audio = "", .filename = "a.wav", .api_key = "k", .temperature = -0.1F},
       "Invalid input: Temperature must be between 0.0 and 1.0, got -0.1"},
      {{.audio = "", .filename = "a.wav", .api_key = "k"}, "Invalid input: Decoded audio data is empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(SttTool::execute(c.input).error().display(), c.error);
  for (const std::string bad : {"aGk", "a!==", "aGVs\nbG8="}) {
    auto result = SttTool::execute({.audio = bad, .filename = "a.wav", .api_key = "k"});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().display().starts_with("Invalid input: Invalid base64 audio data: ")) << bad;
  }
  server_.on("POST", "/v1/audio/transcriptions", Reply::json(400, R"({"error":{"message":"bad"}})"));
  EXPECT_EQ(SttTool::execute({.audio = "aGk=", .filename = "a.wav", .api_key = "k"}).error().display(),
            R"(Execution failed: Whisper API returned 400 Bad Request: {"error":{"message":"bad"}})");
  server_.on("POST", "/v1/audio/transcriptions", Reply::json(401, R"({"error":{"message":"Incorrect key sk-echo-3"}})"));
  EXPECT_EQ(SttTool::execute({.audio = "aGk=", .filename = "a.wav", .api_key = "sk-echo-3"}).error().display(),
            R"(Execution failed: Whisper API returned 401 Unauthorized: {"error":{"message":"Incorrect key ***"}})");
  // Status and headers, then half the body and a closed connection: the read fails as its own
  // step, before the status is looked at.
  server_.on("POST", "/v1/audio/transcriptions",
             {Reply::text(200, "a transcript cut short").cut(), Reply::json(400, R"({"error":{"message":"bad"}})").cut()});
  for (int i = 0; i < 2; ++i) {
    const std::string said = SttTool::execute({.audio = "aGk=", .filename = "a.wav", .api_key = "k"}).error().display();
    EXPECT_NE(said.find("Failed to read Whisper response body: "), std::string::npos) << said;
  }
  server_.on("POST", "/v1/audio/transcriptions", Reply::json(200, R"({"text":"ok"})"));
  EXPECT_EQ(SttTool::execute({.audio = "aGk=", .filename = "a.wav", .response_format = "json", .api_key = "k",
                              .temperature = 1.0F})
                ->text,
            "ok");
}


// The forms with timings (srt, vtt, verbose_json) are whisper-1's alone: asked of no model or of
// whisper-1 they go to it while OpenAI serves it, and from its shutdown they are refused in words
// with nothing sent. A model the user named otherwise goes out as named, and OpenAI's own refusal
// says why. The plain forms asked of no model go to whisper-1 too while OpenAI serves it, and from
// its shutdown to the replacement OpenAI names.
TEST_F(SttToolTest, FormsWithTimingsGoToTheModelThatGivesThem) {
  namespace mc = model_catalogue;
  const mc::Model* whisper = mc::find(mc::Provider::openai, "whisper-1");
  ASSERT_NE(whisper, nullptr);
  const std::string served(kTimedDay), shut(whisper->shutdown);
  const std::string gone = "Execution failed: The srt form is no longer offered: OpenAI shut down whisper-1, its one "
                           "transcription model that answered with timings, on " + shut +
                           ". Nothing was sent. Choose json or text.";
  struct Case {
    std::string day, model, format;
    std::string sent;   // the model sent; empty: nothing sent
    std::string error;  // empty: answered
  };
  const std::string later(whisper->replacement);  // what OpenAI names in whisper-1's place
  const Case cases[] = {
      {served, "", "srt", "whisper-1", ""},
      {served, "", "verbose_json", "whisper-1", ""},
      {served, "whisper-1", "vtt", "whisper-1", ""},
      {served, "", "text", "whisper-1", ""},
      {served, "", "json", "whisper-1", ""},
      {served, "gpt-4o-transcribe", "srt", "gpt-4o-transcribe",
       "Execution failed: Whisper API returned 400 Bad Request: "},
      {shut, "", "srt", "", gone},
      {shut, "whisper-1", "srt", "", gone},
      {shut, "", "json", later, ""},
      {shut, "", "text", later, ""},
      {shut, "whisper-1", "text", later, ""},
  };
  server_.on("POST", "/v1/audio/transcriptions", Reply::json(200, R"({"text":"said"})"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day + " " + c.model + " " + c.format);
    server_.check_requests(kestrune::testing::refusing_retired_models(c.day));
    const auto before = server_.requests().size();
    auto result = SttTool::execute(
        {.audio = "aGk=", .filename = "a.wav", .model = c.model, .response_format = c.format, .api_key = "k", .today = c.day});
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), before + (c.sent.empty() ? 0 : 1));
    if (!c.sent.empty()) {
      std::string model;
      for (const auto& part : requests.back().files)
        if (part.name == "model") model = part.content;
      EXPECT_EQ(model, c.sent);
      EXPECT_EQ(stt::sent_model({.model = c.model, .response_format = c.format, .today = c.day}), c.sent);
    }
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error().display();
      EXPECT_EQ(result->model, c.sent);
    } else {
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error().display().starts_with(c.error)) << result.error().display();
    }
  }
}

// A transcription model a user typed goes out while OpenAI serves it and, from its shutdown day,
// as the replacement OpenAI names; every model offered for it goes out as chosen.
TEST_F(SttToolTest, TypedAndOfferedModelsGoOutAsTheCatalogueNamesThem) {
  namespace mc = model_catalogue;
  server_.on("POST", "/v1/audio/transcriptions", Reply::text(200, "said"));
  const auto sent = [&](const SttInput& input) {
    auto result = SttTool::execute(input);
    EXPECT_TRUE(result) << input.model << ": " << (result ? "" : result.error().display());
    const auto request = server_.requests().back();
    for (const auto& part : request.files)
      if (part.name == "model") return part.content;
    return std::string();
  };
  const mc::Model* whisper = mc::find(mc::Provider::openai, "whisper-1");
  ASSERT_NE(whisper, nullptr);
  const std::string last_day = "2027-02-25", shut(whisper->shutdown);
  server_.check_requests(kestrune::testing::refusing_retired_models(last_day));
  EXPECT_EQ(sent({.audio = "aGk=", .filename = "a.wav", .model = "whisper-1", .api_key = "k", .today = last_day}),
            "whisper-1");
  server_.check_requests(kestrune::testing::refusing_retired_models(shut));
  EXPECT_EQ(sent({.audio = "aGk=", .filename = "a.wav", .model = "whisper-1", .api_key = "k", .today = shut}),
            mc::current_id(mc::Provider::openai, "whisper-1", shut));
  EXPECT_NE(mc::current_id(mc::Provider::openai, "whisper-1", shut), "whisper-1");
  server_.check_requests(kestrune::testing::refusing_retired_models());
  for (const mc::Model* model : mc::listed(mc::Provider::openai, mc::Use::stt))
    EXPECT_EQ(sent({.audio = "aGk=", .filename = "a.wav", .model = std::string(model->id), .api_key = "k"}), model->id);
  EXPECT_TRUE(server_.refusals().empty());
}

}  // namespace
}  // namespace stt
