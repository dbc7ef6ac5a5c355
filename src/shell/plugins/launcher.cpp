/*
 * Starts helper programs with posix_spawnp and collects their exit. Both launcher methods go
 * through spawn_process, which sets up the child's standard streams. start leaves the wait to a
 * background task, while run holds the calling thread, reading the child's output through a pipe
 * and watching for its end until both are done or the deadline passes.
 */
#include "shell/plugins/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/unique_fd.h"
#include "runtime/task_pool.h"

extern char** environ;

namespace kestrune::shell::plugins {
namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

// `output_fd`: where standard output goes; /dev/null when negative.
std::expected<pid_t, std::string> spawn_process(const std::vector<std::string>& argv,
                                                int output_fd = -1) {
  if (argv.empty()) return std::unexpected("no program to start");
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // The array must end with a null pointer. Its other entries point into the strings of argv,
  // which outlive the spawn.
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp looks the program up in PATH and returns the error number itself instead of
  // setting errno.
  int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected("cannot start " + argv[0] + ": " + std::strerror(error));
  return pid;
}

class SystemLauncher : public Launcher {
 public:
  std::expected<void, std::string> start(const std::vector<std::string>& argv) override {
    auto pid = spawn_process(argv);
    if (!pid) return std::unexpected(pid.error());
    // Without this wait the ended child would stay a zombie. The pid is copied because the local
    // result is gone once start returns.
    runtime::spawn_blocking([pid = *pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }, "reap " + argv[0]);
    return {};
  }

  std::expected<Finished, std::string> run(const std::vector<std::string>& argv,
                                           std::chrono::milliseconds timeout) override {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    // Our copy of the write end has to be closed right after the spawn, or the pipe would never
    // report its end. O_CLOEXEC keeps the original pipe descriptors out of the started program,
    // which holds only the copy made as its standard output.
    auto pid = spawn_process(argv, pipe_fds[1]);
    ::close(pipe_fds[1]);
    if (!pid) {
      ::close(pipe_fds[0]);
      return std::unexpected(pid.error());
    }
    Finished finished;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool open = true, exited = false;
    int status = 0;
    // Woken by output or by the child's end (its process handle), never by a clock tick.
    base::UniqueFd exit_handle;
#ifdef SYS_pidfd_open
    if (const long fd = ::syscall(SYS_pidfd_open, *pid, 0); fd >= 0) exit_handle = base::UniqueFd(static_cast<int>(fd));
#endif
    while (open || !exited) {
      pollfd watched[2];
      nfds_t count = 0;
      if (open) watched[count++] = pollfd{pipe_fds[0], POLLIN, 0};
      if (!exited && exit_handle) watched[count++] = pollfd{exit_handle.get(), POLLIN, 0};
      // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with a timeout of 0. The
      // clamp below turns a passed deadline into 0, since poll takes a negative timeout as no
      // limit.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      // Without a process handle (kernels before 5.3) the child's end is looked for in short steps.
      if (!exit_handle && !exited) left = std::min<long long>(left, 10);
      // watched[0] is the pipe only while open is true, hence that test before revents.
      if (::poll(watched, count, static_cast<int>(std::clamp<long long>(left, 0, 1 << 30))) > 0 && open &&
          watched[0].revents != 0) {
        char buffer[4096];
        ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        // Output past kMaxOutput is still read but dropped, so a child that writes a lot does not
        // block on a full pipe.
        if (n > 0 && finished.output.size() < kMaxOutput) {
          finished.output.append(buffer, std::min<std::size_t>(n, kMaxOutput - finished.output.size()));
        }
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) open = false;
      }
      if (!exited && ::waitpid(*pid, &status, WNOHANG) == *pid) {
        // With a 5 s timeout, a child that ends after 1 s moves the deadline to 1.2 s; one that
        // ends after 4.9 s leaves it at 5 s.
        exited = true;
        // A program it started may keep the pipe open: read what is there, not more.
        deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
      }
      if (std::chrono::steady_clock::now() < deadline) continue;
      // The child has ended and only the pipe is still held open: what was read so far is the
      // result, not a timeout.
      if (exited) break;
      ::kill(*pid, SIGKILL);
      while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
      }
      ::close(pipe_fds[0]);
      return std::unexpected(argv[0] + " did not finish in time");
    }
    ::close(pipe_fds[0]);
    if (!WIFEXITED(status)) return std::unexpected(argv[0] + " ended by a signal");
    finished.status = WEXITSTATUS(status);
    return finished;
  }
};

}  // namespace

std::shared_ptr<Launcher> system_launcher() { return std::make_shared<SystemLauncher>(); }

}  // namespace kestrune::shell::plugins
