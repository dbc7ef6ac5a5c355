#pragma once
// The streamed chat: the same request as the chat operation, answered as server-sent events
// that are handed out one at a time.

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>

#include "trellion/sdk/chat.h"
#include "trellion/sdk/sse_lines.h"

namespace trellion::sdk {

struct StreamDelta {
  std::string text{};
};
inline auto describe(records::For<StreamDelta> r) {
  return r.record("StreamDelta", r.required("text", &StreamDelta::text));
}

// The JSON object of one data line.
struct RawStreamEvent {
  std::string type{};
  std::optional<StreamDelta> delta{};
  std::optional<std::string> id{};
  std::optional<std::string> name{};
  std::optional<JsonObject> input{};
  std::optional<std::int32_t> input_tokens{};
  std::optional<std::int32_t> output_tokens{};
  std::optional<std::int64_t> cost_ticks{};
  std::optional<std::string> message{};
};
inline auto describe(records::For<RawStreamEvent> r) {
  return r.record("RawStreamEvent", r.required("type", &RawStreamEvent::type),
                  r.optional("delta", &RawStreamEvent::delta), r.optional("id", &RawStreamEvent::id),
                  r.optional("name", &RawStreamEvent::name), r.optional("input", &RawStreamEvent::input),
                  r.optional("input_tokens", &RawStreamEvent::input_tokens),
                  r.optional("output_tokens", &RawStreamEvent::output_tokens),
                  r.optional("cost_ticks", &RawStreamEvent::cost_ticks),
                  r.optional("message", &RawStreamEvent::message));
}

struct StreamToolUse {
  std::string id{};
  std::string name{};
  JsonObject input{};
};

// One parsed chat event: the raw type, or "done" / "error" set by the parser.
struct StreamEvent {
  std::string type{};
  std::optional<StreamDelta> delta{};
  std::optional<StreamToolUse> tool_use{};
  std::optional<ChatUsage> usage{};
  std::optional<std::string> error{};
  bool done = false;
};

// The event a data line stands for, if it is one ("data: " and a payload); lines of any other
// kind give nothing.
std::optional<StreamEvent> chat_event_from_line(std::string_view line);

class ChatEventStream {
 public:
  ChatEventStream(SseLineReader lines, ResponseMeta meta, std::optional<std::string> first_line = std::nullopt)
      : lines_(std::move(lines)), meta_(std::move(meta)), pending_(std::move(first_line)) {}

  // The next event; nothing once the body has ended. A body cut short (a dropped connection,
  // the time-out) ends with one "error" event carrying the transport's failure.
  std::optional<StreamEvent> next();
  const ResponseMeta& meta() const { return meta_; }

 private:
  SseLineReader lines_;
  ResponseMeta meta_{};
  std::optional<std::string> pending_{};  // the line read to tell an event stream from another body
  bool failure_told_ = false;
};

// One POST to /tai/v1/chat with `stream` set, no retry; a failure status is the service's error,
// and so is a success whose body is no event stream (a JSON error object, a gateway's page).
std::expected<ChatEventStream, Error> chat_stream(const TrellionClient& client, const ServiceChatRequest& request,
                                                  std::stop_token stop = {});

}  // namespace trellion::sdk
