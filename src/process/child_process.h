#pragma once
// The one way this program runs an outside program: an argument vector (never a shell string),
// a time-out on every run, capped capture of standard output and standard error, and a child
// that is always reaped. On time-out or cancellation the child's whole process group is killed,
// and with `end_group` at every end of the run, together with what left the group, so that
// nothing a model's command left running in the background outlives its call.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::process {

inline constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::minutes(2);
inline constexpr std::size_t kDefaultOutputCap = 16 * 1024 * 1024;  // bytes kept per stream

// Sets (value present) or removes (value absent) one variable of the inherited environment.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
};

// This process's environment (or an empty one) with `changes` applied in order, as NAME=value texts.
std::vector<std::string> child_environment(const std::vector<EnvChange>& changes, bool start_empty = false);

struct RunOptions {
  std::optional<std::string> working_dir;   // absent: this process's working folder
  std::vector<EnvChange> env;               // applied in order to a copy of the environment
  bool empty_env = false;                   // true: `env` is applied to an empty environment instead
  std::optional<std::string> stdin_text;    // absent: standard input is the null device
  std::chrono::milliseconds timeout = kDefaultTimeout;
  std::size_t output_cap = kDefaultOutputCap;  // per stream; the rest is read and dropped
  bool end_at_cap = false;                  // true: standard output past the cap ends the child at once
  // When set, standard output is handed over as it comes (on the caller's thread) instead of
  // kept, so that a reader of a long listing holds none of it; `out` then stays empty. Returning
  // false ends the child at once, as end_at_cap does, and nothing more is handed over.
  std::function<bool(std::string_view bytes)> on_stdout;
  // true: the child's whole process group is killed as soon as the child ends, whatever of it is
  // still running (a job the command put in the background). For a model's commands. What left
  // the group (setsid, set -m, a daemon, tmux new -d) is held with it: the run is held in a pid
  // namespace of its own, or where bubblewrap cannot start one in a cgroup of its own
  // (process/call_containment.h), which ends with it and with this process however it ends. The
  // program sees the same files, devices, environment and working folder, and its ending is told
  // as it was on every road.
  bool end_group = false;
  std::stop_token stop;                     // a stop request kills the child
  // When set, standard error is also handed over one line at a time while the child runs (on the
  // caller's thread): a line ends at "\n", "\r\n" or a lone "\r" (a progress meter's redraw), and
  // a last line without an end is handed over at exit. A line longer than kMaxStderrLine goes in pieces.
  std::function<void(std::string_view line)> on_stderr_line;
};

inline constexpr std::size_t kMaxStderrLine = 64 * 1024;

struct CapturedOutput {
  std::string bytes;
  bool truncated = false;  // the stream produced more than the cap; `bytes` holds the first part
};

enum class Ending {
  Exited,     // ended by itself; see exit_code
  Signalled,  // ended by a signal it did not get from us; see signal
  TimedOut,   // killed by us when the time-out passed
  Cancelled,  // killed by us on a stop request (or never started: stop was already requested)
};

struct RunResult {
  Ending ending = Ending::Exited;
  int exit_code = -1;  // meaningful when ending is Exited
  int signal = 0;      // meaningful when ending is Signalled
  bool core_dumped = false;  // Signalled and the system wrote a core file
  CapturedOutput out;
  CapturedOutput err;

  // Exited by itself with status 0.
  bool succeeded() const { return ending == Ending::Exited && exit_code == 0; }
  // "exit status 1", "killed by signal 9", "timed out", "cancelled".
  std::string describe() const;
};

// Runs `program` (looked up through the PATH the child will see when it holds no "/") with
// `args` and waits for it. The error is the operating system's description of why the program
// could not be started (for example "No such file or directory").
std::expected<RunResult, std::string> run(std::string_view program, std::span<const std::string> args,
                                          const RunOptions& options = {});

// As run, with `program` inside bubblewrap (`bubblewrap`, looked up as run looks up a program)
// set up by `bubblewrap_options`, which must give it a pid namespace of its own (--unshare-pid or
// --unshare-all): the program is looked up in there as execvp does and started there as
// process/bubblewrap_start.h says. The namespace is what holds its jobs, whatever end_group says.
// The error says why bubblewrap, or the program inside it, could not be started; bubblewrap's own
// refusal to set up (its "bwrap: ..." on standard error, exit status 1) is a result, as it is
// from run.
std::expected<RunResult, std::string> run_in_bubblewrap(std::string_view bubblewrap,
                                                        std::span<const std::string> bubblewrap_options,
                                                        std::string_view program, std::span<const std::string> args,
                                                        const RunOptions& options = {});

}  // namespace kestrune::process
