#pragma once
// How a program starts inside bubblewrap: the first process of its pid namespace is ours
// (call_init.c), run from a memory file, which reads the program's words from another, starts the
// program and tells exactly how it ended. So the namespace's pid 1 shows none of the program's
// words (nor bubblewrap's options, the workspace's path among them) to a `ps` or `pgrep -f` in
// there, a program's own `exit 137` is told apart from a kill, and a program that could not be
// started is told as such, with the reason.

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
  // Once bubblewrap is started: this side's copy of the report's write end goes.
  void started() { report_write_.reset(); }
  // Once bubblewrap has ended: what the first process told; none when it told nothing
  // (bubblewrap stopped before starting it, or it was killed).
  std::optional<InsideEnding> ending() const;

 private:
  BubblewrapStart() = default;
  std::vector<std::string> arguments_;
  base::UniqueFd words_;
  base::UniqueFd report_read_;
  base::UniqueFd report_write_;
};

}  // namespace kestrune::process
