// Realtime voice sessions: the settings message, the server-message parser, the locked send and
// the session start and end on the service.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service_fixture.h"
#include "trellion/sdk/realtime.h"

namespace trellion::sdk {
namespace {

using kestrune::fakes::Reply;
using testing::ServiceFixture;
namespace ev = realtime_event;

// Covers a realtime session from its settings to its end. The settings message takes one of two
// shapes depending on the model id, and the parser turns each server text into one alternative of
// an event variant. The sender owns a socket that several threads share, so its test uses a socket
// that notices overlapping calls. Starting and ending a session are ordinary service calls,
// checked against the fake server.
TEST(RealtimeSettings, ChooseTheFormByModelId) {
  RealtimeConfig config{"gpt-4o-realtime", "alloy", "be kind", {nlohmann::json{{"name", "t"}}}, 24000};
  // `dump()` writes object keys in sorted order, so the expected text does not depend on the order
  // in which the members were set. The rate of 24000 has no place in this form, which names only
  // `pcm16`.
  EXPECT_EQ(realtime_session_config(config).dump(),
            R"({"session":{"input_audio_format":"pcm16","input_audio_transcription":{"model":"gpt-4o-mini-transcribe"},)"
            R"("instructions":"be kind","modalities":["text","audio"],"model":"gpt-4o-realtime",)"
            R"("output_audio_format":"pcm16","tools":[{"name":"t"}],"turn_detection":{"type":"server_vad"},)"
            R"("voice":"alloy"},"type":"session.update"})");

  RealtimeConfig other{"", "Ara", "hi", {}, 16000};
  // An empty model id selects the other form and leaves `model` out altogether. The rate is
  // written twice, for input and for output, and an empty tool list stays as `[]`.
  EXPECT_EQ(realtime_session_config(other).dump(),
            R"({"session":{"audio":{"input":{"format":{"rate":16000,"type":"audio/pcm"}},)"
            R"("output":{"format":{"rate":16000,"type":"audio/pcm"}}},)"
            R"("input_audio_transcription":{"model":"grok-2-audio"},"instructions":"hi","tools":[],)"
            R"("turn_detection":{"type":"server_vad"},"voice":"Ara"},"type":"session.update"})");

  struct Case {
    std::string model;
    bool openai_form;
  };
  // The match is case-sensitive and not tied to the start of the id: "my-realtime-model" takes the
  // first form, while "Realtime-X" and "GPT-4o" do not.
  for (const Case& c : {Case{"gpt-realtime", true}, Case{"my-realtime-model", true}, Case{"grok-voice", false},
                        Case{"Realtime-X", false}, Case{"GPT-4o", false}}) {
    auto session = realtime_session_config(RealtimeConfig{c.model, "v", "", {}, 8000})["session"];
    EXPECT_EQ(session.contains("modalities"), c.openai_form) << c.model;
    EXPECT_EQ(session.contains("audio"), !c.openai_form) << c.model;
    EXPECT_EQ(session["model"], c.model) << c.model;
  }
}

// Flattens an event into one line of text so that the table below can compare every alternative as
// a string.
std::string kind(const RealtimeEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        // `if constexpr` drops the branches of other types, so `e.delta` or `e.role` is compiled
        // only where that member exists. A new alternative needs its own branch, or the lambda
        // would reach its end without returning a value.
        if constexpr (std::is_same_v<T, ev::SessionUpdated>) return "session updated";
        if constexpr (std::is_same_v<T, ev::AudioDelta>) return "audio " + e.delta;
        if constexpr (std::is_same_v<T, ev::TranscriptDelta>) return "transcript delta " + e.role + " " + e.text;
        if constexpr (std::is_same_v<T, ev::TranscriptDone>) return "transcript done " + e.role + " " + e.text;
        if constexpr (std::is_same_v<T, ev::SpeechStarted>) return "speech started";
        if constexpr (std::is_same_v<T, ev::SpeechStopped>) return "speech stopped";
        if constexpr (std::is_same_v<T, ev::FunctionCall>) return "call " + e.name + "|" + e.call_id + "|" + e.arguments;
        if constexpr (std::is_same_v<T, ev::ResponseDone>) return "response done";
        if constexpr (std::is_same_v<T, ev::ServerError>) return "error " + e.message;
        if constexpr (std::is_same_v<T, ev::Other>) return "other " + e.message.dump();
      },
      event);
}

TEST(RealtimeEvents, ParseEveryServerMessage) {
  // The `response.audio` and `response.output_audio` spellings give the same events. Text that is
  // missing or of the wrong type reads as empty: `"transcript":5` yields "". An error takes its
  // nested message first, then the top-level one, then "unknown error". Anything unrecognised is
  // kept whole, and text that is not JSON becomes a JSON string, hence the quotes in the last row.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"session.updated"})", "session updated"},
      {R"({"type":"response.audio.delta","delta":"AAA"})", "audio AAA"},
      {R"({"type":"response.output_audio.delta","delta":"BBB"})", "audio BBB"},
      {R"({"type":"response.audio_transcript.delta","delta":"he"})", "transcript delta output he"},
      {R"({"type":"response.output_audio_transcript.delta"})", "transcript delta output "},
      {R"({"type":"response.audio_transcript.done","transcript":"hello"})", "transcript done output hello"},
      {R"({"type":"response.output_audio_transcript.done","transcript":5})", "transcript done output "},
      {R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"hi"})", "transcript done input hi"},
      {R"({"type":"input_audio_buffer.speech_started"})", "speech started"},
      {R"({"type":"input_audio_buffer.speech_stopped"})", "speech stopped"},
      {R"({"type":"response.function_call_arguments.done","name":"f","arguments":"{\"a\":1}"})", R"(call f||{"a":1})"},
      {R"({"type":"response.done"})", "response done"},
      {R"({"type":"error","error":{"message":"bad"},"message":"top"})", "error bad"},
      {R"({"type":"error","error":{"message":3},"message":"top"})", "error top"},
      {R"({"type":"error"})", "error unknown error"},
      {R"({"type":"rate_limits.updated","x":1})", R"(other {"type":"rate_limits.updated","x":1})"},
      {R"({"type":7})", R"(other {"type":7})"},
      {R"({"no":"type"})", R"(other {"no":"type"})"},
      {R"([1,2])", "other [1,2]"},
      {"not json", R"(other "not json")"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(kind(parse_realtime_event(text)), expected) << text;
}

// A socket that fails the test if two sends overlap.
class CheckingSocket final : public RealtimeSocket {
 public:
  // The counter and flag are atomic because they must stay reliable when sends do overlap.
  // `frames` has no lock of its own and relies on the sender to serialise the calls.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::string> frames;
  bool fail = false;

  std::expected<void, std::string> send_text(std::string_view text) override {
    // `fetch_add` returns the count before the addition: a lone caller sees 0, and a second one
    // arriving before the first has left sees 1 and sets the flag.
    if (inside.fetch_add(1) != 0) overlapped = true;
    // Offers the processor to the other threads while this one is still counted as inside, which
    // makes a missing lock more likely to show.
    std::this_thread::yield();
    frames.emplace_back(text);
    inside.fetch_sub(1);
    // Failing comes last, after the frame is stored and the count lowered, so a failed send does
    // not look like an overlap to the next one.
    if (fail) return std::unexpected(std::string("connection reset"));
    return {};
  }
};

TEST(RealtimeSend, SerialisesFramesAndReportsFailures) {
  auto socket = std::make_unique<CheckingSocket>();
  // The plain pointer is taken before ownership moves into the sender; it stays usable as long as
  // the sender keeps the socket.
  CheckingSocket* seen = socket.get();
  RealtimeSender sender(std::move(socket));
  std::vector<std::jthread> senders;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; the sender is
    // shared by reference.
    senders.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) ASSERT_TRUE(realtime_send(sender, "frame " + std::to_string(t)));
    });
  }
  // Destroying a `jthread` joins it, so all 4 × 50 = 200 sends are over here and the plain members
  // `frames` and `fail` can be touched without a lock.
  senders.clear();
  EXPECT_FALSE(seen->overlapped);
  EXPECT_EQ(seen->frames.size(), 200u);

  seen->fail = true;
  auto failed = realtime_send(sender, R"({"type":"input_audio_buffer.append"})");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "tai: websocket error: connection reset");
  EXPECT_TRUE(realtime_send(sender, "x").error().kind == Error::Kind::WebSocket);  // the lock was released
}

TEST(RealtimeSessions, StartAndEndOnTheService) {
  ServiceFixture f;
  // The 502 comes first, so the start succeeds only because it is retried. That accounts for the
  // request read at index 1 and the single wait.
  f.server.on("POST", "/tai/v1/realtime/session",
              {Reply::json(502, ""), Reply::json(200, R"({"provider":"xai","url":"wss://v","session_id":"s-1"})")});
  f.server.on("POST", "/tai/v1/realtime/end", Reply::json(200, R"("ended")"));

  auto session = start_realtime_session(f.client, "xai");
  ASSERT_TRUE(session) << session.error().text();
  EXPECT_EQ(session->reply.url, "wss://v");
  EXPECT_EQ(session->reply.ephemeral_token, "");
  EXPECT_EQ(f.server.requests_to("POST", "/tai/v1/realtime/session").at(1).body, R"({"provider":"xai"})");
  EXPECT_EQ(f.waits.size(), 1u);

  auto ended = end_realtime_session(f.client, "s-1", 61);
  ASSERT_TRUE(ended);
  // The service answers with a bare JSON string; the reply is its value without the quotes.
  EXPECT_EQ(ended->reply, "ended");
  EXPECT_EQ(f.server.requests_to("POST", "/tai/v1/realtime/end").at(0).body, R"({"session_id":"s-1","duration_seconds":61})");

  EXPECT_FALSE(records::from_text<RealtimeSession>(R"({"url":null})"));
  EXPECT_FALSE(records::from_text<RealtimeSession>(R"({"signed_url":1})"));
}

}  // namespace
}  // namespace trellion::sdk
