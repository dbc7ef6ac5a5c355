#include "process/child_exit.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/unique_fd.h"

namespace kestrune::process {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<int> reap_if_ended(pid_t pid) {
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid) return status;
  if (done < 0) return 0;  // not our child any more: reaped elsewhere
  return std::nullopt;
}

}  // namespace

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout) {
  if (auto status = reap_if_ended(pid)) return status;
  const auto deadline = Clock::now() + timeout;
  base::UniqueFd handle;
#ifdef SYS_pidfd_open
  if (const long fd = ::syscall(SYS_pidfd_open, pid, 0); fd >= 0) handle = base::UniqueFd(static_cast<int>(fd));
#endif
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return reap_if_ended(pid);
    if (handle) {
      pollfd ended{handle.get(), POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    } else {
      // Kernels without process handles (before 5.3): look again in short steps.
      ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 10)));
    }
    if (auto status = reap_if_ended(pid)) return status;
  }
}

}  // namespace kestrune::process
