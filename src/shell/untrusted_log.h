#pragma once
// Log lines about what a page sent. A page chooses that text, so a line shows a short escaped
// excerpt of it (it cannot forge a line of its own or fill the log with one message), and such
// lines are written at a limited rate (it cannot flood the log with many messages).

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrune::shell {

// At most `limit` bytes of `text` on one line: control characters, backslashes and bytes that
// are not printable ASCII written as escapes, and "…(N bytes)" after a cut.
std::string log_excerpt(std::string_view text, std::size_t limit = 40);

// Lets through `lines` lines per `window`; the first line of a new window tells how many were
// held back.
class LogThrottle {
 public:
  LogThrottle(std::size_t lines, std::chrono::steady_clock::duration window) : lines_(lines), window_(window) {}

  // True when a line may be written now; `held_back` is then the number of lines refused since
  // the last one let through.
  bool allow(std::size_t& held_back);

 private:
  const std::size_t lines_;
  const std::chrono::steady_clock::duration window_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point window_start_{};
  std::size_t written_ = 0;
  std::size_t refused_ = 0;
};

}  // namespace kestrune::shell
