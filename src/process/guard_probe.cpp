#include "process/guard_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "base/unique_fd.h"

namespace kestrune::process {
namespace {

// The descriptors the probe is given: the mark's pipe, and the library itself, which a library that
// is opened by its path is preloaded through (/proc/self/fd), so that a blank or colon in its path
// does not stand in the way.
constexpr int kMarkFd = 3;
constexpr int kLibraryFd = 4;
// Above the probe's own, so that no dup2 of the spawn overwrites a descriptor still to be copied.
constexpr int kAbove = 10;
// A guard writes its mark as the loader runs it, in a millisecond; a library that hangs in its
// start-up code is not waited for longer than this.
constexpr std::chrono::seconds kPatience{5};

}  // namespace

bool is_guard_library(const std::filesystem::path& library, std::string_view mark, GuardLoad load) {
  const base::UniqueFd opened(::open(library.c_str(), O_RDONLY | O_CLOEXEC));
  if (!opened) return false;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  const base::UniqueFd read_end(ends[0]);
  base::UniqueFd write_end(::fcntl(ends[1], F_DUPFD_CLOEXEC, kAbove));
  ::close(ends[1]);
  const base::UniqueFd file(::fcntl(opened.get(), F_DUPFD_CLOEXEC, kAbove));
  if (!write_end || !file) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Where the loader says why it skipped the file.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), kMarkFd);
  posix_spawn_file_actions_adddup2(&actions, file.get(), kLibraryFd);
  std::string preload = "LD_PRELOAD=" + (load == GuardLoad::preloaded ? library.string()
                                                                      : "/proc/self/fd/" + std::to_string(kLibraryFd));
  std::string named = std::string(guard_mark_fd_variable) + "=" + std::to_string(kMarkFd);
  char* envp[] = {preload.data(), named.data(), nullptr};
  // A program that does nothing once the loader is done; the shell where a system has no
  // /bin/true of its own (its ":" does nothing either).
  const char* program = ::access("/bin/true", X_OK) == 0 ? "/bin/true" : "/bin/sh";
  char nothing[] = ":";
  char dash_c[] = "-c";
  char* argv[] = {const_cast<char*>(program), dash_c, nothing, nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  if (spawned != 0) return false;

  std::string written;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  bool ended = false;
  while (written.size() <= mark.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{read_end.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char buffer[64];
    const auto got = ::read(read_end.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;
      break;
    }
    written.append(buffer, static_cast<std::size_t>(got));
  }
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return written == mark;
}

}  // namespace kestrune::process
