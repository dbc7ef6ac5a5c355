#include "process/kept_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "base/utf8.h"
#include "process/child_exit.h"
#include "process/child_process.h"
#include "process/group_guard.h"
#include "process/program_lookup.h"
#include "process/spawn_group.h"

extern char** environ;

namespace kestrune::process {
namespace {

std::mutex registry_mutex;
// Never destroyed: the exit handler reads it after static objects are gone.
std::vector<std::weak_ptr<KeptChild>>& registry() {
  static auto* children = new std::vector<std::weak_ptr<KeptChild>>();
  return *children;
}

void stop_all_at_exit() {
  std::vector<std::shared_ptr<KeptChild>> alive;
  {
    std::lock_guard lock(registry_mutex);
    for (auto& weak : registry()) {
      if (auto child = weak.lock()) alive.push_back(std::move(child));
    }
    registry().clear();
  }
  for (auto& child : alive) child->stop(std::chrono::milliseconds(1500));
}

void remember(const std::shared_ptr<KeptChild>& child) {
  static std::once_flag installed;
  std::call_once(installed, [] { std::atexit(stop_all_at_exit); });
  std::lock_guard lock(registry_mutex);
  std::erase_if(registry(), [](const auto& weak) { return weak.expired(); });
  registry().push_back(child);
}

// Starts `file` with the arguments `texts` in a process group of its own (so a signal sent to
// this process's group, Ctrl-C, leaves it to clean up) with default signal handling; standard
// input from `input` (or /dev/null when negative), the other streams to /dev/null. The spawn's
// error number, 0 when it started. `envp`: the child's environment (null: this process's).
int spawn_grouped(const std::string& file, std::vector<std::string> texts, int input, pid_t& pid,
                  char* const* envp = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  start_in_own_group(attr);
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const int error = ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), envp ? envp : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error;
}

// The watcher: a shell reading one line of its standard input, the other end of which only this
// process holds. "done" is a stop this process made itself; an end of input without it means
// this process has gone, however it went, and the group and the leftover go after it.
constexpr const char* kWatcherScript =
    "read -r word; [ \"$word\" = done ] && exit 0; kill -KILL \"-$1\" 2>/dev/null; "
    "[ -n \"$2\" ] && rm -rf -- \"$2\"; exit 0";

// The watcher's pid and this process's end of its line, or nothing when it could not start (the
// exit hook still stops the group then).
std::optional<std::pair<pid_t, int>> start_watcher(pid_t group, const std::string& leftover) {
  int ends[2];
  // A socket rather than a pipe: the stand-down line is sent without SIGPIPE should the watcher
  // be gone; close-on-exec keeps other children from holding the line open.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  auto shell = find_program("sh", base::utf8_env("PATH"), std::nullopt);
  if (!shell) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::nullopt;
  }
  pid_t pid = -1;
  const int error = spawn_grouped(*shell, {"sh", "-c", kWatcherScript, "sh", std::to_string(group), leftover},
                                  ends[0], pid);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    return std::nullopt;
  }
  return std::pair{pid, ends[1]};
}

}  // namespace

KeptChild::~KeptChild() { stop(std::chrono::milliseconds(1500)); }

void KeptChild::dismiss_watcher() {
  if (watch_fd_ < 0) return;
  (void)::send(watch_fd_, "done\n", 5, MSG_NOSIGNAL);
  ::close(watch_fd_);
  watch_fd_ = -1;
  int status = 0;
  while (::waitpid(watcher_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool KeptChild::running() {
  if (reaped_) return false;
  const ChildState state = child_state(pid_);
  if (state == ChildState::running) return true;
  end_group_and_reap(state);
  return false;
}

void KeptChild::stop(std::chrono::milliseconds grace) {
  if (reaped_) return;
  ChildState state = child_state(pid_);
  if (state == ChildState::running) {
    ::kill(-pid_, SIGTERM);
    state = wait_until_ended(pid_, grace);
  }
  end_group_and_reap(state);
}

void KeptChild::end_group_and_reap(ChildState state) {
  if (state != ChildState::gone) {
    // Unreaped, the child's id still names its group: the child if still running, and the helpers
    // it left behind in its group.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  reaped_ = true;
  release_child(pid_);
  dismiss_watcher();
}

std::expected<std::shared_ptr<KeptChild>, std::string> start_kept(std::string_view program,
                                                                  std::span<const std::string> args,
                                                                  const std::string& leftover,
                                                                  const std::vector<EnvChange>& env) {
  auto file = find_program(program, base::utf8_env("PATH"), std::nullopt);
  if (!file) return std::unexpected(std::string(std::strerror(file.error())));
  std::vector<std::string> texts{std::string(program)};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<std::string> variables;
  std::vector<char*> envp;
  if (!env.empty()) {
    variables = child_environment(env);
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  const int error = spawn_grouped(*file, std::move(texts), -1, pid, envp.empty() ? nullptr : envp.data());
  if (error != 0) return std::unexpected(std::string(std::strerror(error)));
  std::shared_ptr<KeptChild> child(new KeptChild(pid));
  // The guardian too, which is itself watched: a watcher killed by another program of the user
  // would otherwise leave the group to outlive a kill -9 of this process.
  guard_child(pid);
  if (auto watcher = start_watcher(pid, leftover)) std::tie(child->watcher_, child->watch_fd_) = *watcher;
  remember(child);
  return child;
}

}  // namespace kestrune::process
