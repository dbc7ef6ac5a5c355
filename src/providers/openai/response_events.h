#pragma once
// Reads the events of one streamed Responses answer: of them only the completed (or incomplete)
// response and the first error the stream reports are kept. Payloads of any shape are read; what
// is not an event is passed over.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::providers::openai::agent {

class ResponseEventReader {
 public:
  // One "data: " payload, as sent.
  void handle_payload(std::string_view payload);

  // The response of the last "response.completed" or "response.incomplete" event.
  const std::optional<nlohmann::json>& completed() const { return completed_; }
  // The first "error" or "response.failed" event's message, else its type.
  const std::optional<std::string>& stream_error() const { return stream_error_; }

 private:
  std::optional<nlohmann::json> completed_;
  std::optional<std::string> stream_error_;
};

}  // namespace kestrune::providers::openai::agent
