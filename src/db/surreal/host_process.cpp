#include "db/surreal/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <spdlog/spdlog.h>

#include "base/program_folder.h"
#include "process/child_exit.h"
#include "process/guard_probe.h"

extern char** environ;

namespace kestrune::db::surreal {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The host's environment: this process's, less what only slows the host down, with jemalloc
// (the engine's reads allocate per field, and glibc's allocator doubles what a scan costs) and
// the library that keeps the engine's untouched lock tables out of memory (host_zero_mutexes.c)
// and the one that keeps other programs out of the host (host_unreadable.c) preloaded when they
// are there. Node.js reads every certificate named by NODE_EXTRA_CA_CERTS as
// it boots (about 100 ms for a system bundle), and the host never makes a TLS connection.
// jemalloc's default of four arenas per core costs the idle host 8 MiB; four arenas in all cost
// 3 MiB and scan as fast.
std::vector<std::string> host_environment() {
  std::vector<std::string> kept;
  std::string preload;
  bool allocator_settings = false;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("NODE_EXTRA_CA_CERTS=")) continue;
    if (text.starts_with("MALLOC_CONF=")) allocator_settings = true;
    if (text.starts_with("LD_PRELOAD=")) {
      preload = text.substr(std::string_view("LD_PRELOAD=").size());
      continue;
    }
    kept.emplace_back(text);
  }
  std::error_code missing;
  if (std::filesystem::exists(KESTRUNE_ENGINE_HOST_ALLOCATOR, missing)) {
    preload += (preload.empty() ? "" : " ") + std::string(KESTRUNE_ENGINE_HOST_ALLOCATOR);
    if (!allocator_settings) kept.emplace_back("MALLOC_CONF=narenas:4");
  }
  if (std::filesystem::exists(KESTRUNE_ENGINE_HOST_PRELOAD, missing))
    preload += (preload.empty() ? "" : " ") + std::string(KESTRUNE_ENGINE_HOST_PRELOAD);
  if (const auto unreadable = host_unreadable_library()) {
    preload += (preload.empty() ? "" : " ") + unreadable->string();
  } else {
    spdlog::warn("[surreal] {} was not found (or is not that library) beside the program nor at {}: the engine "
                 "host stays readable to the programs the app starts",
                 host_unreadable_library_name, KESTRUNE_ENGINE_HOST_UNREADABLE);
  }
  if (!preload.empty()) kept.push_back("LD_PRELOAD=" + preload);
  return kept;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

}  // namespace

std::vector<std::filesystem::path> host_unreadable_places(const std::optional<std::filesystem::path>& program_folder,
                                                          const std::filesystem::path& built) {
  std::vector<std::filesystem::path> places;
  if (program_folder) places.push_back(*program_folder / host_unreadable_library_name);
  places.push_back(built);
  return places;
}

std::optional<std::filesystem::path> find_host_unreadable_library(
    const std::optional<std::filesystem::path>& program_folder, const std::filesystem::path& built) {
  // The library itself, not only a file of its name: the loader skips an empty file (or a path
  // LD_PRELOAD cannot name) and loads another library without a word, and the host would then
  // start readable.
  for (const auto& place : host_unreadable_places(program_folder, built)) {
    std::error_code error;
    if (std::filesystem::is_regular_file(place, error) &&
        process::is_guard_library(place, host_unreadable_mark, process::GuardLoad::preloaded))
      return place;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> host_unreadable_places() {
  return host_unreadable_places(base::running_program_folder(), KESTRUNE_ENGINE_HOST_UNREADABLE);
}

// Checked once: the page's notice and every start of the host ask for it.
std::optional<std::filesystem::path> host_unreadable_library() {
  static const auto found =
      find_host_unreadable_library(base::running_program_folder(), KESTRUNE_ENGINE_HOST_UNREADABLE);
  return found;
}

std::vector<std::string> engine_host_command(const std::string& store_url) {
  const char* node = std::getenv("KESTRUNE_NODE");
  const char* script = std::getenv("KESTRUNE_ENGINE_HOST");
  std::vector<std::string> command{node && *node ? node : "node",
                                   script && *script ? script : std::string(KESTRUNE_ENGINE_HOST_DIR) + "/host.mjs"};
  if (!store_url.empty()) command.push_back(store_url);
  return command;
}

std::expected<HostProcess, std::string> start_host_process(const std::vector<std::string>& command) {
  int input[2], output[2], errors[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) return std::unexpected(std::strerror(errno));
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output) != 0) {
    int saved = errno;
    ::close(input[0]);
    ::close(input[1]);
    return std::unexpected(std::strerror(saved));
  }
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    int saved = errno;
    for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
    return std::unexpected(std::strerror(saved));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling whatever this process has set.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  std::vector<std::string> environment = host_environment();
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input[1]);
  ::close(output[1]);
  ::close(errors[1]);
  if (spawned != 0) {
    ::close(input[0]);
    ::close(output[0]);
    ::close(errors[0]);
    return std::unexpected(std::string("cannot start the engine host (") + command[0] + "): " +
                           std::strerror(spawned));
  }
  return HostProcess{pid, input[0], output[0], errors[0]};
}

std::string reap_host_process(HostProcess& process) {
  if (process.pid < 0) return "not running";
  int status = 0;
  pid_t done = ::waitpid(process.pid, &status, WNOHANG);
  if (done != process.pid) return "running";
  process.pid = -1;
  return describe_status(status);
}

std::string stop_host_process(HostProcess& process, std::chrono::milliseconds grace) {
  std::string ended = "not running";
  if (process.to_child >= 0) ::shutdown(process.to_child, SHUT_WR);
  if (process.pid >= 0) {
    std::optional<int> status = process::wait_for_exit(process.pid, grace);
    if (!status) {
      ::kill(process.pid, SIGKILL);
      int killed = 0;
      while (::waitpid(process.pid, &killed, 0) < 0 && errno == EINTR) {
      }
      status = killed;
    }
    ended = describe_status(*status);
    process.pid = -1;
  }
  close_fd(process.to_child);
  close_fd(process.from_child);
  close_fd(process.errors);
  return ended;
}

}  // namespace kestrune::db::surreal
