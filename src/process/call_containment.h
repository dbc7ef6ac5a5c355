#pragma once
// What holds a model's command and everything it starts, so that nothing of it outlives its call
// (RunOptions::end_group), not even a job that left the call's process group: `setsid`, a shell's
// job control (`set -m`), a daemon's double fork, `tmux new -d`, Python's `start_new_session`,
// node's `detached`.
//
// Where bubblewrap can start programs, the call runs in a pid namespace of its own (and nothing
// else of bubblewrap: the whole file system, devices included, its environment and its working
// folder stay as they are): the namespace ends when the call's program does, and with the app
// however it ends (bubblewrap's --die-with-parent). Its first process is ours
// (process/bubblewrap_start.h), which carries none of the call's words and tells exactly how the
// program ended. Where it cannot, the call runs in a cgroup of its own below the app's, started
// there by clone3 so that nothing of it can leave before it is in, and what is in the cgroup is
// killed (cgroup.kill) at the call's end; the guardian (process/group_guard.h) kills it should the
// app end first. A process in there can still move itself out, as any of the user's processes
// can, into another cgroup the user may write (the app's own among them), and then outlives the
// call. Where neither works, only the call's process group is ended.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "base/unique_fd.h"

namespace kestrune::process {

enum class CallContainment {
  pid_namespace,  // bubblewrap's
  cgroup,         // one below the app's cgroup (version 2), what is in it killed at the end
  none,           // only the call's process group
};

// Probed once per process: bubblewrap first, then a cgroup of the app's own.
CallContainment call_containment();
// Tests pretend that only the given road works (a road this machine lacks is answered as none);
// nullopt: probe as usual.
void set_call_containment_for_tests(std::optional<CallContainment> road);

// Whether a cgroup below the app's can be made and killed whole here (probed once).
bool call_cgroups_available();

// The page's notice when neither road works; none when one does.
std::optional<std::string> uncontained_calls_notice();

// The bubblewrap options that give a program a pid namespace of its own and change nothing else;
// the program is started in there as process/bubblewrap_start.h says.
std::span<const std::string> pid_namespace_options();
// The bubblewrap program found when probing; empty when there is none.
const std::string& bubblewrap_program();

// A cgroup for one call: made empty, held by the guardian while it lives, and on destruction
// killed whole, waited empty and removed.
class CallCgroup {
 public:
  static std::expected<CallCgroup, std::string> create();
  CallCgroup(CallCgroup&& other) noexcept;
  CallCgroup& operator=(CallCgroup&&) = delete;
  CallCgroup(const CallCgroup&) = delete;
  ~CallCgroup();

  // The cgroup's folder, open, for clone3's CLONE_INTO_CGROUP.
  int folder() const { return folder_.get(); }
  // Kills every process in it, those that left the call's group and session included.
  void kill_all() const;

 private:
  CallCgroup(std::string path, base::UniqueFd folder) : path_(std::move(path)), folder_(std::move(folder)) {}
  std::string path_;
  base::UniqueFd folder_;
};

}  // namespace kestrune::process
