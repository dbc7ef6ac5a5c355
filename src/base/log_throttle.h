#pragma once
// A limit on how fast log lines about what a peer sent are written: a peer chooses how many
// messages it sends, so it must not choose how many lines the log takes.

#include <chrono>
#include <cstddef>
#include <mutex>

namespace kestrune::base {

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

}  // namespace kestrune::base
