/*
 * Counts passed lines per window under one mutex; a window starts on a call.
 */
#include "base/log_throttle.h"

#include <utility>

namespace kestrune::base {

bool LogThrottle::allow(std::size_t& held_back) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (written_ == 0 || now - window_start_ >= window_) {
    // `refused_` survives the reset, so the next passed line reports it.
    window_start_ = now;
    written_ = 0;
  }
  if (written_ >= lines_) {
    ++refused_;
    return false;
  }
  ++written_;
  held_back = std::exchange(refused_, 0);
  return true;
}

}  // namespace kestrune::base
