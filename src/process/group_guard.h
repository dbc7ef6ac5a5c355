#pragma once
// Children that must not outlive this process, however it ends. An exit hook runs for neither a
// kill -9 nor a crash, and the children that run in process groups of their own are reached by no
// signal sent to ours: a guardian process (process/guardian.c), started at the first guarded
// child, holds them and ends each one and the group it leads (SIGHUP and SIGTERM, SIGKILL five
// seconds later) once this process is gone, which it learns from the end of a line only this
// process holds. Any program of the user may end the guardian itself, stop it or trace it: this
// process watches its guardian too, kills one that was stopped or is traced, and starts another
// guardian at once, handing it every child held.
//
// A child is held by the process handle (pidfd) opened as it is guarded, while it is unreaped and
// its id still its own: the handle names that process and no other for good, so neither this
// process nor the guardian can signal a stranger that took the id once the child ended, and the
// guardian forgets a child the moment its handle tells of its end. A group has no handle: it is
// signalled only while it is provably the child's (process/guardian.c says how). A child is
// released once it is reaped; a run that ends its child's whole group (a model's command,
// process/child_process.h) kills the group before it reaps the child, and nothing of the group
// runs on when the guardian lets it go.

#include <sys/types.h>

#include <optional>
#include <string>

namespace kestrune::process {

// How the guardian ends a child once this process is gone.
enum class GuardEnding {
  // SIGHUP and SIGTERM to it and the group it names, SIGKILL to what is left five seconds later.
  hang_up,
  // Only the SIGKILL to what is left: its hang-up comes from elsewhere (a terminal's shell gets it
  // from the holder of its terminal). A second hang-up would cut it short: bash, given another
  // while it handles the first, leaves at once without passing the hang-up on to its jobs.
  kill_leftover,
};

// Adds the child `pid` (and the process group it leads, when it leads one) to the guardian's
// list. Any thread, before the child is reaped. A guardian that cannot start guards nothing
// (another start is tried at the next child); the caller's own stop still holds while this
// process runs.
void guard_child(pid_t pid, GuardEnding ending = GuardEnding::hang_up);

// Takes the child off the list once it is reaped. Its id may name a newer child by then, guarded
// in the meantime: that one stays on the list.
void release_child(pid_t pid);

// Adds a call's cgroup (its folder; process/call_containment.h) to the list: the guardian kills
// everything in it (cgroup.kill) and removes it once this process is gone.
void guard_cgroup(const std::string& path);
// Takes it off the list once the call has removed it.
void release_cgroup(const std::string& path);

// The page's notice where the guardian cannot start here (its program may run nowhere:
// process/carried_program.h), so that nothing ends the calls and children left behind should this
// process be killed; none where it runs. Starts the guardian where none runs yet.
std::optional<std::string> unguarded_children_notice();

// The guardian's process id, or -1 when none runs. A new guardian's id is answered only once it
// has been handed every child held.
pid_t guardian_pid();

}  // namespace kestrune::process
