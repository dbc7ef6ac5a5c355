#pragma once
// Makes the test process the reaper of its orphaned descendants while it lives, so a case can
// tell whether a run left any process behind, however early in its start-up the run was stopped:
// a grandchild whose parent was killed comes to this process instead of to init.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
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

 private:
  // Every process whose parent is this one, from /proc, but the guardian that ends this process's
  // children should it die (it lives as long as this process, and is no run's).
  static std::vector<pid_t> children() {
    std::vector<pid_t> found;
    const pid_t guardian = process::guardian_pid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
      const std::string name = entry->d_name;
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (proc_parent(name) == ::getpid() && std::stoi(name) != guardian) found.push_back(std::stoi(name));
    }
    ::closedir(proc);
    return found;
  }
};

}  // namespace kestrune::testing
