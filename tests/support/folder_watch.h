#pragma once
// Waits on a folder without polling: a condition on its files is checked at once, then again
// each time the kernel reports a file in it written and closed, or moved in (an atomic replace).

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace kestrune::testing {

// False when `holds` is still false after `timeout`.
inline bool wait_in_folder(const std::filesystem::path& folder, const std::function<bool()>& holds,
                           std::chrono::milliseconds timeout) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return holds();
  ::inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool held = holds();  // checked after the watch is set, so no change is missed in between
  while (!held) {
    using std::chrono::duration_cast, std::chrono::milliseconds;
    const auto left = duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) > 0) {
      alignas(inotify_event) char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
    held = holds();
  }
  ::close(watch);
  return held;
}

}  // namespace kestrune::testing
