#pragma once
// How a program starts inside bubblewrap: the first process of its pid namespace is ours
// (call_init.c), run from a file no program can change (process/carried_program.h), which reads the
// program's words from a memory file, starts the program and tells exactly how it ended. So the
// namespace's pid 1 shows none of the program's words (nor bubblewrap's options, the workspace's
// path among them) to a `ps` or `pgrep -f` in there, a program's own `exit 137` is told apart from
// a kill, and a program that could not be started is told as such, with the reason.
//
// The program's processes cannot write that report: the first process is not dumpable, so they
// can neither open its descriptors through /proc/1/fd nor trace it, and none inherits the report.
// A process that may trace any (one that keeps CAP_SYS_PTRACE in there, as when bubblewrap is run
// by root) could still reach it; a report is therefore taken only where it is the only one and
// agrees with bubblewrap's exit status, which bubblewrap passes on from outside the namespace.

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"

namespace kestrune::process {

// How the program inside ended, as its first process told it.
struct InsideEnding {
  bool started = false;
  int status = 0;  // started: the wait status; not started: the exec's errno
};

class BubblewrapStart {
 public:
  // `options` are bubblewrap's own and must give the program a pid namespace of its own
  // (--unshare-pid or --unshare-all); `file` is looked up inside as execvp does and started
  // named `argv0` with `args`. The error is an errno value.
  static std::expected<BubblewrapStart, int> prepare(std::span<const std::string> options, std::string_view file,
                                                     std::string_view argv0, std::span<const std::string> args);

  // bubblewrap's command line after its own name.
  const std::vector<std::string>& arguments() const { return arguments_; }

  // The descriptors bubblewrap is started with beside 0, 1 and 2: each of ours (numbered above
  // every `theirs`, so that placing one cannot overwrite another) and its number there.
  struct Passed {
    int ours;
    int theirs;
  };
  std::array<Passed, 3> passed() const;
  // Once bubblewrap is started: this side's copies of the report's write end and of a first
  // process's program made for this start go.
  void started() {
    report_write_.reset();
    init_.reset();
  }
  // Once bubblewrap has ended with `bubblewrap_status` (its wait status; none when another
  // reaped it): what the first process told; none when it told nothing (bubblewrap stopped before
  // starting it, or it was killed), and none for a report that is not the first process's own:
  // one of several, or one that bubblewrap's exit status (the first process's own, passed on from
  // outside the namespace) gainsays.
  std::optional<InsideEnding> ending(std::optional<int> bubblewrap_status) const;

 private:
  BubblewrapStart() = default;
  std::vector<std::string> arguments_;
  base::UniqueFd init_;  // the first process's program, where it is made for each start
  base::UniqueFd words_;
  base::UniqueFd report_read_;
  base::UniqueFd report_write_;
};

}  // namespace kestrune::process
