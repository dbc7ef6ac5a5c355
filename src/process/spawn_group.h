#pragma once
// The spawn attributes every child of ours starts with: a process group of its own (so it and
// what it starts can be signalled together), no blocked signals and every signal at its default,
// whatever this process has set for itself.

#include <spawn.h>

#include <string>
#include <vector>

namespace kestrune::process {

void start_in_own_group(posix_spawnattr_t& attr);

// Starts one of the small watchers the app keeps beside itself: `/bin/sh -c script` named `name`
// (also its $0), `args` its $1..., in a group of its own (as above), in "/", with only a PATH,
// `input` as its standard input, /dev/null as its output and, when `kept` is not -1, `kept` as
// descriptor 3; nothing else of ours stays open in it. Answers posix_spawn's error number, 0 once `pid` is set.
int spawn_watcher(const std::string& name, const std::string& script, int input, int kept,
                  const std::vector<std::string>& args, pid_t& pid);

// For a child started by fork or clone that reports a failed start (an errno) on a close-on-exec
// pipe: waits for that report on `report_read` once this side's write end is closed. Answers the
// error, or 0 when the exec closed the pipe without a word.
int read_start_report(int report_read);

}  // namespace kestrune::process
