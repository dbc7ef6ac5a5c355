#pragma once
// Children that must not outlive this process, however it ends. An exit hook runs for neither a
// kill -9 nor a crash, and the children that run in process groups of their own are reached by no
// signal sent to ours: a guardian process, started at the first guarded child, holds the list of
// their groups and ends each one (SIGHUP and SIGTERM, SIGKILL two seconds later) once this
// process is gone, which it learns from the end of a line only this process holds.

#include <sys/types.h>

namespace kestrune::process {

// Adds the child `pid` (and the process group it leads, when it leads one) to the guardian's
// list. Any thread. A guardian that cannot start guards nothing; the caller's own stop still
// holds while this process runs.
void guard_child(pid_t pid);

// Takes the child off the list once it is reaped, before its id can name another process.
void release_child(pid_t pid);

// The guardian's process id, or -1 when none has started.
pid_t guardian_pid();

}  // namespace kestrune::process
