#include "providers/openai/response_events.h"

#include "providers/wire_text.h"

namespace kestrune::providers::openai::agent {

void ResponseEventReader::handle_payload(std::string_view payload) {
  auto event = nlohmann::json::parse(payload, nullptr, false);
  if (event.is_discarded() || !event.is_object()) return;
  const std::string type = text_member(event, "type");
  if ((type == "response.completed" || type == "response.incomplete") && event.contains("response")) {
    completed_ = event["response"];
  } else if (type == "error" || type == "response.failed") {
    if (stream_error_) return;
    nlohmann::json error = event;
    if (type == "response.failed") error = event.contains("response") ? event["response"] : nlohmann::json();
    if (error.is_object() && error.contains("error") && error["error"].is_object()) error = error["error"];
    std::string message = text_member(error, "message");
    stream_error_ = message.empty() ? type : message;
  }
}

}  // namespace kestrune::providers::openai::agent
