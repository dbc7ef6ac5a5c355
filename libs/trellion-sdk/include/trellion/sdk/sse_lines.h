#pragma once
// The line reader shared by the chat and agent event streams: the reply body read piece by
// piece as UTF-8 text and handed out one line at a time.

#include <memory>
#include <optional>
#include <string>

#include "trellion/sdk/transport.h"

namespace trellion::sdk {

namespace detail {
class Utf8Stream;
}

class SseLineReader {
 public:
  explicit SseLineReader(std::unique_ptr<TransportResponse> body);
  ~SseLineReader();
  SseLineReader(SseLineReader&&) noexcept;
  SseLineReader& operator=(SseLineReader&&) noexcept;

  // The next line without its line feed and trailing carriage returns; a last line without a
  // line feed comes unchanged; nothing once the body has ended. Waits for the body as needed.
  std::optional<std::string> next_sse_line();

  // Why the body ended early (a cut connection, the time-out), once it has; never set for a
  // body that ended normally.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::unique_ptr<TransportResponse> body_{};
  std::unique_ptr<detail::Utf8Stream> decoder_{};
  std::string buffer_{};
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // bytes of the buffer known to hold no line feed
  bool ended_ = false;
  std::optional<std::string> failure_{};
};

}  // namespace trellion::sdk
