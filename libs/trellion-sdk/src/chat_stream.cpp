/*
 * Runs a chat as an event stream and translates each data line into a StreamEvent. Before
 * returning a stream, chat_stream reads the first line that is not empty, to tell an event stream
 * from a plain answer sent in its place. A line that fits is passed on to the stream, whose next
 * handles it before reading further; otherwise the text is collected and returned as an Error.
 */
#include "trellion/sdk/chat_stream.h"

#include "base/http_reason.h"

namespace trellion::sdk {

std::optional<StreamEvent> chat_event_from_line(std::string_view line) {
  if (line.size() < 6 || !line.starts_with("data: ")) return std::nullopt;
  std::string_view payload = line.substr(6);
  StreamEvent event;
  if (payload == "[DONE]") {
    event.type = "done";
    event.done = true;
    return event;
  }
  auto raw = records::from_text<RawStreamEvent>(payload);
  if (!raw) {
    event.type = "error";
    event.error = "parse SSE: " + kestrune::base::answer_not_understood(payload);
    return event;
  }
  // The type is copied for every event, so one that matches no branch below still reaches the
  // caller, with its other members unset.
  event.type = raw->type;
  if (raw->type == "content_delta" || raw->type == "thinking_delta") {
    event.delta = std::move(raw->delta);
  } else if (raw->type == "tool_use") {
    event.tool_use = StreamToolUse{raw->id.value_or(""), raw->name.value_or(""), raw->input.value_or(JsonObject{})};
  } else if (raw->type == "usage") {
    // Counts missing from the event become 0.
    event.usage = ChatUsage{raw->input_tokens.value_or(0), raw->output_tokens.value_or(0), raw->cost_ticks.value_or(0)};
  } else if (raw->type == "error") {
    event.error = std::move(raw->message);
  }
  return event;
}

namespace {

// Bounds how much of a plain answer is gathered: 65536 bytes. The size is tested before each line
// is read, so the last line may carry the text past it.
constexpr std::size_t kLongestRefusal = 64 * 1024;

// A line an event stream can open with: a field of its own or a comment.
bool opens_event_stream(std::string_view line) {
  // The name must end the line or be followed by a colon: "data" and "data: {}" match, "database"
  // does not, nor does a line starting with a brace.
  for (std::string_view field : {"data", "event", "id", "retry"}) {
    if (line.starts_with(field) && (line.size() == field.size() || line[field.size()] == ':')) return true;
  }
  return line.starts_with(':');
}

}  // namespace

std::optional<StreamEvent> ChatEventStream::next() {
  // This line was already taken from the reader by chat_stream, so it has to come first or the
  // opening event would be lost.
  if (pending_) {
    auto line = std::move(*pending_);
    pending_.reset();
    if (auto event = chat_event_from_line(line)) return event;
  }
  while (auto line = lines_.next_sse_line()) {
    if (auto event = chat_event_from_line(*line)) return event;
  }
  // Reported once; later calls return nothing.
  if (lines_.failure() && !failure_told_) {
    failure_told_ = true;
    StreamEvent event;
    event.type = "error";
    event.error = Error::http(*lines_.failure()).text();
    return event;
  }
  return std::nullopt;
}

std::expected<ChatEventStream, Error> chat_stream(const TrellionClient& client, const ServiceChatRequest& request,
                                                  std::stop_token stop) {
  // The caller's request is const, so the stream flag is set on a copy.
  ServiceChatRequest streamed = request;
  streamed.stream = true;
  auto body = encode_body(streamed);
  if (!body) return std::unexpected(std::move(body.error()));
  auto opened = open_event_stream(client, "/tai/v1/chat", std::move(*body), std::move(stop));
  if (!opened) return std::unexpected(std::move(opened.error()));
  // Read now, because the response is moved into the line reader next.
  const std::uint16_t status = opened->response->status();
  SseLineReader lines(std::move(opened->response));
  std::optional<std::string> first;
  while ((first = lines.next_sse_line()) && first->empty()) {
  }
  // A body that ended without any line also becomes a stream, so that next can report a failure or
  // simply end.
  if (!first || opens_event_stream(*first)) return ChatEventStream(std::move(lines), std::move(opened->meta), first);
  std::string answer = *first;
  while (answer.size() < kLongestRefusal) {
    auto line = lines.next_sse_line();
    if (!line) break;
    answer += "\n" + *line;
  }
  return std::unexpected(refused_success(client, status, answer, opened->meta.request_id));
}

}  // namespace trellion::sdk
