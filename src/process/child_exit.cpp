/*
 * Waits for a child with a time limit by asking a probe again after each wake-up. The probe either
 * reaps the child (waitpid) or only looks at it (waitid), and answers nothing while it still runs.
 * Both kinds share one loop, which sleeps on a pidfd or, without one, in steps of at most 10 ms.
 */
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


// Waits on the handle (or in short steps without one) until `done` answers something or the
// deadline passes; then answers what `done` says last.
template <typename Done>
auto wait_until(pid_t pid, std::chrono::milliseconds timeout, Done done) -> decltype(done()) {
  if (auto answer = done()) return answer;
  const auto deadline = Clock::now() + timeout;
  const base::UniqueFd handle = process_handle(pid);
  while (true) {
    // Rounded up: 0.4 ms left sleeps for 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // One last look, for a child that ended since the previous one.
    if (left.count() <= 0) return done();
    if (handle) {
      // The poll's result is not read: a signal that cuts it short only costs another round, as
      // `done` alone decides.
      pollfd ended{handle.get(), POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    } else {
      // Kernels without process handles (before 5.3): look again in short steps.
      ::poll(nullptr, 0, static_cast<int>(std::min<long long>(left.count(), 10)));
    }
    if (auto answer = done()) return answer;
  }
}

}  // namespace

base::UniqueFd process_handle(pid_t pid) {
#ifdef SYS_pidfd_open
  if (const long fd = ::syscall(SYS_pidfd_open, pid, 0); fd >= 0) return base::UniqueFd(static_cast<int>(fd));
#endif
  (void)pid;
  return base::UniqueFd();
}

ChildState child_state(pid_t pid) {
  // Zeroed, as waitid also succeeds under WNOHANG while the child runs; si_pid is then 0, which
  // tells running from ended.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return ChildState::gone;
  }
  return info.si_pid == pid ? ChildState::ended : ChildState::running;
}

ChildState wait_until_ended(pid_t pid, std::chrono::milliseconds timeout) {
  const auto state = wait_until(pid, timeout, [pid]() -> std::optional<ChildState> {
    const ChildState now = child_state(pid);
    if (now == ChildState::running) return std::nullopt;
    return now;
  });
  return state.value_or(ChildState::running);
}

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout) {
  return wait_until(pid, timeout, [pid] { return reap_if_ended(pid); });
}

}  // namespace kestrune::process
