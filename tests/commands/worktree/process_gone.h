#pragma once
// Waits for a process that is not our child to end, on its pidfd (no polling loop); finds a
// confined command's process from the pid it has inside its namespace.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrune::commands::worktree {

// The pid, as this process sees it, of the process `program` that has pid `inner` inside a pid
// namespace of its own (a confined command's "$!"); `inner` itself when none does.
inline int outer_pid(int inner, const std::string& program) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm;
    std::getline(std::ifstream(it->path() / "comm"), comm);
    if (comm != program) continue;
    std::ifstream status(it->path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with("NSpid:")) continue;
      std::istringstream fields(line.substr(6));
      std::vector<int> pids;
      for (int value = 0; fields >> value;) pids.push_back(value);
      if (pids.size() > 1 && pids.back() == inner) return pids.front();
    }
  }
  return inner;
}

inline bool process_ends(int pid, std::chrono::milliseconds timeout) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd ready{fd, POLLIN, 0};
  const bool ended = ::poll(&ready, 1, static_cast<int>(timeout.count())) > 0;
  ::close(fd);
  return ended;
}

}  // namespace kestrune::commands::worktree
