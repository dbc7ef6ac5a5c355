#pragma once
// Waits for a process that is not our child to end, on its pidfd (no polling loop).
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kestrune::commands::worktree {

inline bool process_ends(int pid, std::chrono::milliseconds timeout) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd ready{fd, POLLIN, 0};
  const bool ended = ::poll(&ready, 1, static_cast<int>(timeout.count())) > 0;
  ::close(fd);
  return ended;
}

}  // namespace kestrune::commands::worktree
