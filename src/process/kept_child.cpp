#include "process/kept_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/utf8.h"
#include "process/child_exit.h"
#include "process/program_lookup.h"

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

}  // namespace

KeptChild::~KeptChild() { stop(std::chrono::milliseconds(1500)); }

bool KeptChild::running() {
  if (reaped_) return false;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_ || (done < 0 && errno == ECHILD)) {
    reaped_ = true;
    ::kill(-pid_, SIGKILL);  // helpers the child left behind in its group
    return false;
  }
  return true;
}

void KeptChild::stop(std::chrono::milliseconds grace) {
  if (reaped_) return;
  ::kill(-pid_, SIGTERM);
  if (wait_for_exit(pid_, grace)) {
    reaped_ = true;
    ::kill(-pid_, SIGKILL);  // helpers the child left behind in its group
    return;
  }
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

std::expected<std::shared_ptr<KeptChild>, std::string> start_kept(std::string_view program,
                                                                  std::span<const std::string> args) {
  auto file = find_program(program, base::utf8_env("PATH"), std::nullopt);
  if (!file) return std::unexpected(std::string(std::strerror(file.error())));
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &all);
  std::vector<std::string> texts{std::string(program)};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int error = ::posix_spawn(&pid, file->c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error != 0) return std::unexpected(std::string(std::strerror(error)));
  std::shared_ptr<KeptChild> child(new KeptChild(pid));
  remember(child);
  return child;
}

}  // namespace kestrune::process
