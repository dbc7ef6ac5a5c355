#include "providers/run_control.h"

#include <condition_variable>
#include <mutex>

namespace kestrune::providers {

bool sleep_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  return !woken.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

bool RunControl::pause(std::chrono::milliseconds duration) const {
  if (stopped()) return false;
  if (wait) return wait(duration, stop) && !stopped();
  return sleep_unless_stopped(duration, stop);
}

}  // namespace kestrune::providers
