#pragma once
// Waiting for a child of this process to end, woken by its process handle rather than by
// looking again and again.

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "base/unique_fd.h"

namespace kestrune::process {

// A process handle (pidfd) for `pid`, or none where the kernel gives none.
base::UniqueFd process_handle(pid_t pid);

// Waits up to `timeout` for the child `pid` to end and reaps it: its wait status, or none when
// it is still running at the deadline (it is then left as it is). A child someone else already
// reaped counts as ended with status 0.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout);

enum class ChildState {
  running,
  ended,  // exited, not yet reaped: its id, and so its process group's, is still its own
  gone,   // not this process's child (any more): its id may name another process already
};

// Looks without reaping, so that the child's group can still be signalled safely after its end.
ChildState child_state(pid_t pid);

// Waits up to `timeout` for the child to end, without reaping it.
ChildState wait_until_ended(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace kestrune::process
