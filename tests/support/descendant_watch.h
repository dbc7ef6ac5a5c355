#pragma once
// Makes the test process the reaper of its orphaned descendants while it lives, so a case can
// tell whether a run left any process behind, however early in its start-up the run was stopped:
// a grandchild whose parent was killed comes to this process instead of to init, and its id cannot
// go to another process before it is reaped here.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "process/group_guard.h"
#include "support/proc_parent.h"

namespace kestrune::testing {

class DescendantWatch {
 public:
  DescendantWatch() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~DescendantWatch() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  DescendantWatch(const DescendantWatch&) = delete;
  DescendantWatch& operator=(const DescendantWatch&) = delete;

  // Waits for each child of this process to end (up to `limit` each, on a process handle) and
  // reaps it; answers the ids of those still running then, which are killed so nothing stays.
  std::vector<pid_t> survivors(std::chrono::milliseconds limit) const {
    std::vector<pid_t> alive;
    for (const pid_t child : children()) {
      const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
      if (handle < 0) continue;  // already reaped
      pollfd ended{.fd = handle, .events = POLLIN, .revents = 0};
      if (::poll(&ended, 1, static_cast<int>(limit.count())) != 1) {
        alive.push_back(child);
        ::kill(child, SIGKILL);
      }
      ::close(handle);
      ::waitpid(child, nullptr, 0);
    }
    return alive;
  }

  // Waits for every process whose command line holds `tag` to end (on a process handle each, up
  // to `limit` in all); answers the command lines of those still running then, which are killed
  // so nothing stays. Those that came to this process are reaped. A job a shell started holds the
  // shell's command line until it starts its own program, so a tag in the shell's text and in the
  // job's arguments finds it at any moment.
  std::vector<std::string> tagged_survivors(std::string_view tag, std::chrono::milliseconds limit) const {
    std::map<pid_t, int> waiting;  // pid to its process handle
    for (const pid_t pid : processes()) {
      if (proc_command_line(pid).find(tag) == std::string::npos) continue;
      const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      if (handle >= 0) waiting[pid] = handle;
    }
    const auto bound = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> alive;
    for (const auto& [pid, handle] : waiting) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bound - std::chrono::steady_clock::now());
      pollfd ended{.fd = handle, .events = POLLIN, .revents = 0};
      if (::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0))) != 1) {
        alive.push_back(std::to_string(pid) + " " + proc_command_line(pid));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);  // at once when it is no child of this process
      } else {
        ::waitpid(pid, nullptr, WNOHANG);
      }
      ::close(handle);
    }
    return alive;
  }

 private:
  // Every process whose parent is this one, from /proc, but the guardian that ends this process's
  // children should it die (it lives as long as this process, and is no run's).
  static std::vector<pid_t> children() {
    std::vector<pid_t> found;
    const pid_t guardian = process::guardian_pid();
    for (const pid_t pid : processes())
      if (proc_parent(std::to_string(pid)) == ::getpid() && pid != guardian) found.push_back(pid);
    return found;
  }

  // Every process /proc lists now.
  static std::vector<pid_t> processes() {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
      const std::string name = entry->d_name;
      if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) found.push_back(std::stoi(name));
    }
    ::closedir(proc);
    return found;
  }
};

// A number for `sleep` that marks the jobs of this test process, for tagged_survivors: the pid in
// seven digits, so that no other test process's tag (found as a part of a command line) begins
// with this one's. `more` tells the jobs of one case apart.
inline std::string run_tag(std::string_view more = {}) {
  std::string pid = std::to_string(::getpid());
  return "7004." + std::string(pid.size() < 7 ? 7 - pid.size() : 0, '0') + pid + std::string(more);
}

}  // namespace kestrune::testing
