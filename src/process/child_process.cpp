#include "process/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/os_errors.h"
#include "base/unique_fd.h"
#include "base/logger.h"
#include "process/bubblewrap_start.h"
#include "process/call_containment.h"
#include "process/child_exit.h"
#include "process/group_guard.h"
#include "process/program_lookup.h"
#include "process/spawn_group.h"

extern char** environ;

namespace kestrune::process {
namespace {

using Clock = std::chrono::steady_clock;

// Once the child has exited, output still held open by a grandchild that left the process
// running is read for this long at most, so such a grandchild cannot hold the caller.
constexpr auto kDrainAfterExit = std::chrono::milliseconds(250);
// Without a process descriptor the exit is noticed by polling at this interval.
constexpr int kExitPollMs = 20;
constexpr std::size_t kReadChunk = 64 * 1024;
// Bounds the wait for a killed namespace to be torn down (a process stuck in the kernel).
constexpr int kNamespaceEndMs = 10'000;

// A close-on-exec descriptor numbered 3 or above, so that placing it on 0, 1 or 2 in the
// child can never overwrite another of the child's descriptors.
std::expected<base::UniqueFd, int> above_standard(int fd) {
  base::UniqueFd owned(fd);
  if (fd > 2) return owned;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return std::unexpected(errno);
  return base::UniqueFd(moved);
}

struct Pipe {
  base::UniqueFd read;
  base::UniqueFd write;
};

std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  auto read = above_standard(fds[0]);
  auto write = above_standard(fds[1]);
  if (!read) return std::unexpected(read.error());
  if (!write) return std::unexpected(write.error());
  return Pipe{std::move(*read), std::move(*write)};
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::optional<std::string> env_value(const std::vector<std::string>& env, std::string_view name) {
  for (const std::string& entry : env) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// The program's name followed by its arguments: the texts its argv points into.
std::vector<std::string> argument_texts(std::string_view program, std::span<const std::string> args) {
  std::vector<std::string> texts;
  texts.reserve(args.size() + 1);
  texts.emplace_back(program);
  texts.insert(texts.end(), args.begin(), args.end());
  return texts;
}

// posix_spawn attributes and file actions, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Starts the child in a process group of its own, with default signal dispositions, an empty
// signal mask and no descriptors but 0, 1, 2 and those `passed` to it (each of ours numbered above
// all of theirs).
std::expected<pid_t, int> spawn(const std::string& file, std::string_view program, std::span<const std::string> args,
                                std::vector<std::string>& env, const RunOptions& options, int stdin_fd, int stdout_fd,
                                int stderr_fd, std::span<const BubblewrapStart::Passed> passed = {}) {
  SpawnSetup setup;
  if (stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, stdin_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&setup.actions, stdout_fd, 1);
  posix_spawn_file_actions_adddup2(&setup.actions, stderr_fd, 2);
  int first_closed = 3;
  for (const auto& handed : passed) {
    posix_spawn_file_actions_adddup2(&setup.actions, handed.ours, handed.theirs);
    first_closed = std::max(first_closed, handed.theirs + 1);
  }
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, first_closed);
  if (options.working_dir) posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_dir->c_str());

  start_in_own_group(setup.attr);

  std::vector<std::string> argv_texts = argument_texts(program, args);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env);

  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, file.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (error != 0) return std::unexpected(error);
  return pid;
}

// As spawn, but the child starts in the cgroup open as `cgroup` (clone3's CLONE_INTO_CGROUP), so
// that nothing it starts can leave before it is in: posix_spawn has no way to ask for that here.
// Fork-like, without sharing memory; the child makes only calls that are safe after a fork in a
// process with threads, and tells a failed start through a pipe that a successful exec closes.
std::expected<pid_t, int> spawn_in_cgroup(int cgroup, const std::string& file, std::string_view program,
                                          std::span<const std::string> args, std::vector<std::string>& env,
                                          const RunOptions& options, int stdin_fd, int stdout_fd, int stderr_fd) {
  std::vector<std::string> argv_texts = argument_texts(program, args);
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env);
  const char* folder = options.working_dir ? options.working_dir->c_str() : nullptr;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  base::UniqueFd report_read(report[0]), report_write(report[1]);

  clone_args how{};
  how.flags = CLONE_INTO_CGROUP;
  how.exit_signal = SIGCHLD;
  how.cgroup = static_cast<std::uint64_t>(cgroup);
  const long pid = ::syscall(SYS_clone3, &how, sizeof how);
  if (pid < 0) return std::unexpected(errno);
  if (pid == 0) {
    int error = 0;
    if (::setpgid(0, 0) != 0) error = errno;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int input = stdin_fd >= 0 ? stdin_fd : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!error && (input < 0 || ::dup2(input, 0) < 0 || ::dup2(stdout_fd, 1) < 0 || ::dup2(stderr_fd, 2) < 0))
      error = errno;
    // Everything else of ours goes at the exec (the report pipe with it).
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    if (!error && folder && ::chdir(folder) != 0) error = errno;
    if (!error) {
      ::execve(file.c_str(), argv.data(), envp.data());
      error = errno;
    }
    [[maybe_unused]] const auto told = ::write(report_write.get(), &error, sizeof error);
    ::_exit(127);
  }
  report_write.reset();
  if (const int child_error = read_start_report(report_read.get()); child_error != 0) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(child_error);
  }
  return static_cast<pid_t>(pid);
}

// Cuts a stream into lines for RunOptions::on_stderr_line; holds at most one unfinished line.
// "\n", "\r\n" and a lone "\r" each end a line: progress meters (ffmpeg's among them) redraw
// their line with a carriage return, and their readers want each redraw as it comes.
class LineSplitter {
 public:
  explicit LineSplitter(const std::function<void(std::string_view)>& deliver) : deliver_(deliver) {}

  void feed(std::string_view bytes) {
    if (!deliver_) return;
    while (!bytes.empty()) {
      if (after_cr_) {
        after_cr_ = false;
        if (bytes.front() == '\n') {
          bytes.remove_prefix(1);
          continue;
        }
      }
      const auto end = bytes.find_first_of("\r\n");
      const std::size_t take = std::min(end == std::string_view::npos ? bytes.size() : end,
                                        kMaxStderrLine - pending_.size());
      pending_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      const bool full = pending_.size() == kMaxStderrLine;
      if (bytes.empty() && !full) return;
      if (!bytes.empty() && (bytes.front() == '\n' || bytes.front() == '\r')) {
        after_cr_ = bytes.front() == '\r';
        bytes.remove_prefix(1);
      }
      emit();
    }
  }
  void finish() {
    if (deliver_ && !pending_.empty()) emit();
  }

 private:
  void emit() {
    deliver_(pending_);
    pending_.clear();
  }
  const std::function<void(std::string_view)>& deliver_;
  std::string pending_;
  bool after_cr_ = false;  // a "\n" right after a "\r" ends no second line
};

// Reads what is available; closes the stream at end of file or on an error.
// `deliver`, when set, takes the bytes instead of `sink`; once it declines, `declined` is set and
// the rest is dropped.
void read_available(base::UniqueFd& fd, CapturedOutput& sink, std::size_t cap, LineSplitter* lines = nullptr,
                    const std::function<bool(std::string_view)>* deliver = nullptr, bool* declined = nullptr) {
  char buffer[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0 && deliver && *deliver) {
      if (!*declined && !(*deliver)(std::string_view(buffer, static_cast<std::size_t>(n)))) *declined = true;
      continue;
    }
    if (n > 0) {
      const std::size_t room = cap > sink.bytes.size() ? cap - sink.bytes.size() : 0;
      const std::size_t kept = std::min(room, static_cast<std::size_t>(n));
      sink.bytes.append(buffer, kept);
      if (kept < static_cast<std::size_t>(n)) sink.truncated = true;
      if (lines) lines->feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    fd.reset();
    if (lines) lines->finish();
    return;
  }
}

// Writes what the pipe takes; closes it when everything is written or the child stopped reading.
void write_available(base::UniqueFd& fd, std::string_view text, std::size_t& written) {
  while (written < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break;  // EPIPE or another error: the child does not want the rest
  }
  fd.reset();
}

// Keeps a broken stdin pipe from raising SIGPIPE in this process: the signal is blocked on this
// thread while the child runs, and one raised meanwhile is consumed before unblocking.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
  bool was_pending_ = false;
};

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A handle of the child's first child (bubblewrap's namespace), none when it has none.
base::UniqueFd first_child(pid_t pid) {
  std::ifstream listed("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  if (!(listed >> child) || child <= 0) return {};
  return process_handle(child);
}

int millis_until(Clock::time_point limit) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// The bubblewrap a run starts around its program, and bubblewrap's options.
struct Around {
  std::string_view bubblewrap;
  std::span<const std::string> options;
};

std::expected<RunResult, std::string> run_child(std::string_view program, std::span<const std::string> args,
                                                const RunOptions& options, const Around* inside);

}  // namespace

std::vector<std::string> child_environment(const std::vector<EnvChange>& changes, bool start_empty) {
  std::vector<std::string> env;
  if (!start_empty) {
    for (char** entry = environ; entry && *entry; ++entry) env.emplace_back(*entry);
  }
  for (const EnvChange& change : changes) {
    const std::string prefix = change.name + "=";
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (change.value) env.push_back(prefix + *change.value);
  }
  return env;
}

std::string RunResult::describe() const {
  switch (ending) {
    case Ending::Exited: return "exit status " + std::to_string(exit_code);
    case Ending::Signalled: return "killed by signal " + std::to_string(signal);
    case Ending::TimedOut: return "timed out";
    case Ending::Cancelled: return "cancelled";
  }
  return {};
}

std::expected<RunResult, std::string> run(std::string_view program, std::span<const std::string> args,
                                          const RunOptions& options) {
  return run_child(program, args, options, nullptr);
}

std::expected<RunResult, std::string> run_in_bubblewrap(std::string_view bubblewrap,
                                                        std::span<const std::string> bubblewrap_options,
                                                        std::string_view program, std::span<const std::string> args,
                                                        const RunOptions& options) {
  const Around inside{bubblewrap, bubblewrap_options};
  return run_child(program, args, options, &inside);
}

namespace {

std::expected<RunResult, std::string> run_child(std::string_view program, std::span<const std::string> args,
                                                const RunOptions& options, const Around* inside) {
  if (options.stop.stop_requested()) {
    RunResult cancelled;
    cancelled.ending = Ending::Cancelled;
    return cancelled;
  }

  std::vector<std::string> env = child_environment(options.env, options.empty_env);
  const auto child_path = env_value(env, "PATH");
  // What holds the jobs that leave the child's process group (process/call_containment.h); a run
  // inside bubblewrap is held by its own namespace.
  const CallContainment road = !inside && options.end_group ? call_containment() : CallContainment::none;
  const Around held{bubblewrap_program(), pid_namespace_options()};
  const Around* around = inside ? inside : road == CallContainment::pid_namespace ? &held : nullptr;
  // The program's file; inside bubblewrap's own file system it is looked up in there.
  std::string file(program);
  if (!inside) {
    auto found = find_program(program, child_path, options.working_dir);
    if (!found) return std::unexpected(base::os_error_text(found.error()));
    file = std::move(*found);
  }
  std::optional<BubblewrapStart> start;
  if (around) {
    auto bubblewrap = find_program(around->bubblewrap, child_path, options.working_dir);
    if (!bubblewrap) return std::unexpected(base::os_error_text(bubblewrap.error()));
    // Held, the program was found here, as it is seen in there; it is looked up in there as
    // execvp does, so a name found without "/" (an empty PATH entry's) would be searched for again.
    if (!inside && file.find('/') == std::string::npos) file = "./" + file;
    auto prepared = BubblewrapStart::prepare(around->options, file, program, args);
    if (!prepared) return std::unexpected(base::os_error_text(prepared.error()));
    start.emplace(std::move(*prepared));
    file = std::move(*bubblewrap);
  }

  auto out = make_pipe();
  auto err = make_pipe();
  if (!out) return std::unexpected(base::os_error_text(out.error()));
  if (!err) return std::unexpected(base::os_error_text(err.error()));
  std::optional<Pipe> in;
  if (options.stdin_text) {
    auto made = make_pipe();
    if (!made) return std::unexpected(base::os_error_text(made.error()));
    in = std::move(*made);
  }
  base::UniqueFd stop_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_event) return std::unexpected(base::os_error_text(errno));
  std::optional<SigpipeGuard> sigpipe_guard;
  if (in) sigpipe_guard.emplace();

  std::optional<CallCgroup> cgroup;
  if (road == CallContainment::cgroup) {
    auto made = CallCgroup::create();
    if (made) {
      cgroup.emplace(std::move(*made));
    } else {
      base::logger_for("kestrune_lib::process")
          ->warn("A call's cgroup could not be made ({}); only its process group ends with it", made.error());
    }
  }
  const int stdin_read = in ? in->read.get() : -1;
  std::expected<pid_t, int> started;
  if (start) {
    started = spawn(file, "bwrap", start->arguments(), env, options, stdin_read, out->write.get(), err->write.get(),
                    start->passed());
    start->started();
  } else if (cgroup) {
    started = spawn_in_cgroup(cgroup->folder(), file, program, args, env, options, stdin_read, out->write.get(),
                              err->write.get());
  } else {
    started = spawn(file, program, args, env, options, stdin_read, out->write.get(), err->write.get());
  }
  if (!started) return std::unexpected(base::os_error_text(started.error()));
  const pid_t pid = *started;
  guard_child(pid);
  struct Released {
    pid_t pid;
    ~Released() { release_child(pid); }  // after every road below has reaped the child
  } released{pid};
  // Only the child keeps the write ends of its output and the read end of its input.
  out->write.reset();
  err->write.reset();
  base::UniqueFd stdin_fd;
  if (in) {
    in->read.reset();
    stdin_fd = std::move(in->write);
    set_nonblocking(stdin_fd.get());
  }
  set_nonblocking(out->read.get());
  set_nonblocking(err->read.get());

  // Declared after the event descriptor so that it is gone before the descriptor closes.
  std::optional<std::stop_callback<std::function<void()>>> on_stop;
  if (options.stop.stop_possible()) {
    const int event_fd = stop_event.get();
    on_stop.emplace(options.stop, std::function<void()>([event_fd] {
                      const std::uint64_t one = 1;
                      [[maybe_unused]] auto ignored = ::write(event_fd, &one, sizeof one);
                    }));
  }

  base::UniqueFd pidfd = process_handle(pid);
  RunResult result;
  LineSplitter err_lines(options.on_stderr_line);
  std::size_t stdin_written = 0;
  bool out_declined = false;
  const std::string_view stdin_text = options.stdin_text ? std::string_view(*options.stdin_text) : "";
  if (stdin_fd) write_available(stdin_fd, stdin_text, stdin_written);

  const auto deadline = Clock::now() + options.timeout;
  std::optional<Clock::time_point> drain_until;
  ChildState state = ChildState::running;  // left unreaped until the end below
  const auto ended = [&] { return state != ChildState::running; };
  std::optional<Ending> forced;

  while (!(ended() && !out->read && !err->read)) {
    const auto limit = drain_until ? *drain_until : deadline;
    if (Clock::now() >= limit) {
      if (!ended()) forced = Ending::TimedOut;
      break;
    }
    std::array<pollfd, 5> fds{};
    std::size_t count = 0;
    const auto watch = [&](const base::UniqueFd& fd, short events) -> pollfd* {
      if (!fd) return nullptr;
      fds[count] = pollfd{fd.get(), events, 0};
      return &fds[count++];
    };
    pollfd* out_poll = watch(out->read, POLLIN);
    pollfd* err_poll = watch(err->read, POLLIN);
    pollfd* in_poll = watch(stdin_fd, POLLOUT);
    pollfd* stop_poll = watch(stop_event, POLLIN);
    pollfd* exit_poll = ended() ? nullptr : watch(pidfd, POLLIN);
    int wait_ms = millis_until(limit);
    if (!ended() && !pidfd) wait_ms = std::min(wait_ms, kExitPollMs);

    // A failed poll (interrupted, short of memory) is simply tried again; the deadline still holds.
    if (::poll(fds.data(), count, wait_ms) < 0) continue;
    if (stop_poll && stop_poll->revents) {
      if (!ended()) forced = Ending::Cancelled;
      break;
    }
    if (out_poll && out_poll->revents)
      read_available(out->read, result.out, options.output_cap, nullptr, &options.on_stdout, &out_declined);
    // The caller reads no further: the rest is not waited for (the group is killed below).
    if (((options.end_at_cap && result.out.truncated) || out_declined) && !ended()) break;
    if (err_poll && err_poll->revents) read_available(err->read, result.err, options.output_cap, &err_lines);
    if (in_poll && in_poll->revents) write_available(stdin_fd, stdin_text, stdin_written);
    if (!ended() && (!pidfd || (exit_poll && exit_poll->revents))) {
      state = child_state(pid);
      // What it left running goes now, so the output it held open ends without the drain's wait.
      if (state == ChildState::ended && options.end_group) {
        ::kill(-pid, SIGKILL);
        if (cgroup) cgroup->kill_all();
      }
      if (ended()) drain_until = Clock::now() + kDrainAfterExit;
    }
  }

  stdin_fd.reset();
  // The child is not reaped yet, so its process group's id cannot have gone to another process
  // (the group is not signalled once someone else reaped it). One signal reaches every process of
  // the group, one being forked into it included.
  // A namespace's first process ends only once every other one in it has: killed before its
  // end, bubblewrap leaves that first process to tear the namespace down, which is waited for.
  base::UniqueFd namespace_init;
  if (state == ChildState::running && start) namespace_init = first_child(pid);
  if (state == ChildState::running || (state == ChildState::ended && options.end_group)) ::kill(-pid, SIGKILL);
  if (cgroup) cgroup->kill_all();
  if (namespace_init) {
    pollfd gone{namespace_init.get(), POLLIN, 0};
    while (::poll(&gone, 1, kNamespaceEndMs) < 0 && errno == EINTR) {
    }
  }
  const int status = state == ChildState::gone ? 0 : reap(pid);
  // Killed whole, waited empty and removed, now that its leader is reaped.
  cgroup.reset();
  // What the killed group wrote before it died is still kept.
  if (out->read) read_available(out->read, result.out, options.output_cap, nullptr, &options.on_stdout, &out_declined);
  if (err->read) read_available(err->read, result.err, options.output_cap, &err_lines);
  err_lines.finish();

  // Inside bubblewrap, the program's own ending as its namespace's first process told it.
  const std::optional<int> bubblewrap_status = state == ChildState::gone ? std::nullopt : std::optional<int>(status);
  const std::optional<InsideEnding> inner = start ? start->ending(bubblewrap_status) : std::nullopt;
  if (forced) {
    result.ending = *forced;
  } else if (inner && !inner->started) {
    return std::unexpected(base::os_error_text(inner->status));
  } else if (start && !inner && WIFEXITED(status) && WEXITSTATUS(status) > 128 && WEXITSTATUS(status) - 128 < NSIG) {
    // The first process was killed before it could tell (only a kill from outside the namespace
    // reaches it), and bubblewrap tells that as a shell does: 128 + the signal.
    result.ending = Ending::Signalled;
    result.signal = WEXITSTATUS(status) - 128;
  } else {
    const int ended = inner ? inner->status : status;
    if (WIFEXITED(ended)) {
      result.ending = Ending::Exited;
      result.exit_code = WEXITSTATUS(ended);
    } else {
      result.ending = Ending::Signalled;
      result.signal = WIFSIGNALED(ended) ? WTERMSIG(ended) : 0;
      result.core_dumped = WIFSIGNALED(ended) && WCOREDUMP(ended);
    }
  }
  return result;
}

}  // namespace

}  // namespace kestrune::process
