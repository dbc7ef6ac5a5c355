/*
 * Opens an agent run as an event stream and turns its lines into typed events. Both agent_stream
 * overloads encode the request, open the stream and hand the response to a line reader owned by
 * the returned AgentEventStream. Each call of next then pulls lines until one yields an event.
 */
#include "trellion/sdk/agent.h"

#include "base/http_reason.h"

namespace trellion::sdk {
namespace {

AgentStreamEvent error_event(std::string text) {
  return AgentStreamEvent{"error", JsonObject{{"error", std::move(text)}}};
}

}  // namespace

std::optional<AgentStreamEvent> agent_event_from_line(std::string_view line) {
  // The prefix is six bytes long and includes the space, so blank lines, comments and other fields
  // give no event.
  if (line.size() < 6 || !line.starts_with("data: ")) return std::nullopt;
  std::string_view payload = line.substr(6);
  // Checked before any parsing because the marker is not JSON and would otherwise be reported as
  // an error.
  if (payload == "[DONE]") return AgentStreamEvent{"done", {}};
  // The decoder's words stay out: the event says the line was not understood.
  const auto not_understood = [&] {
    return error_event("parse SSE: " + kestrune::base::answer_not_understood(payload));
  };
  auto members = records::from_text<JsonObject>(payload);
  if (!members) return not_understood();
  // The same payload is read twice, first for all its members and then for its type alone. With
  // {"type":"x","n":1} the event gets type x and keeps only n, because type is erased from the
  // members.
  auto type = records::from_text<AgentEventType>(payload);
  if (!type) return not_understood();
  members->erase("type");
  return AgentStreamEvent{std::move(type->type), std::move(*members)};
}

std::optional<AgentStreamEvent> AgentEventStream::next() {
  while (auto line = lines_.next_sse_line()) {
    if (auto event = agent_event_from_line(*line)) return event;
  }
  // A broken connection becomes one last error event. The flag makes the following call return
  // nothing, so a loop over next ends.
  if (lines_.failure() && !failure_told_) {
    failure_told_ = true;
    return error_event(Error::http(*lines_.failure()).text());
  }
  return std::nullopt;
}

std::expected<AgentEventStream, Error> agent_stream(const TrellionClient& client, const ServiceAgentRequest& request,
                                                    std::stop_token stop) {
  // Encoding comes first, so a request that cannot be encoded fails before a stream is opened.
  auto body = encode_body(request);
  if (!body) return std::unexpected(std::move(body.error()));
  auto opened = open_event_stream(client, "/tai/v1/agent", std::move(*body), std::move(stop));
  if (!opened) return std::unexpected(std::move(opened.error()));
  return AgentEventStream(SseLineReader(std::move(opened->response)), std::move(opened->meta));
}

std::expected<AgentEventStream, Error> agent_stream(const TrellionClient& client, const ServiceAgentRequest& request,
                                                    std::chrono::milliseconds idle, std::stop_token stop) {
  auto body = encode_body(request);
  if (!body) return std::unexpected(std::move(body.error()));
  auto opened = open_event_stream_idle(client, "/tai/v1/agent", std::move(*body), idle, std::move(stop));
  if (!opened) return std::unexpected(std::move(opened.error()));
  return AgentEventStream(SseLineReader(std::move(opened->response)), std::move(opened->meta));
}

}  // namespace trellion::sdk
