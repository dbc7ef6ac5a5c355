/*
 * Finds out by trial which containment works here and keeps each answer in a function-local
 * static, so later changes to PATH or to the process's own cgroup go unnoticed. call_containment
 * first heeds the tests' override, then probe_roads tries a real start under bubblewrap and,
 * should that fail, a throwaway cgroup. CallCgroup builds its paths from the same cached parent
 * folder, so create needs call_cgroups_available to have answered true: an empty parent would put
 * the path at the file system's root. Its destructor then kills, waits, removes and releases, in
 * that order.
 */
#include "process/call_containment.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "base/logger.h"
#include "base/os_errors.h"
#include "process/child_process.h"
#include "process/group_guard.h"
#include "process/program_lookup.h"

namespace kestrune::process {
namespace {

// -1: probe; otherwise the road a test chose.
std::atomic<int> road_override{-1};

std::string read_proc_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A mount table field, its blanks and other special characters written as "\ooo".
std::string mount_field(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits(field.substr(i + 1, 3));
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        // For "\040" the digits are "040", octal for 32, a blank. The index moves past three
        // digits here and past the backslash in the loop's own step.
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The folder of this process's own cgroup (version 2), where the kernel shows one; empty otherwise.
std::string own_cgroup_folder() {
  std::istringstream groups(read_proc_text("/proc/self/cgroup"));
  std::string relative;
  for (std::string line; std::getline(groups, line);) {
    // The version 2 entry has hierarchy 0 and no controllers: "0::/app" gives "/app". Version 1
    // lines are passed over.
    if (line.starts_with("0::")) relative = line.substr(3);
  }
  if (relative.empty() || relative.find(" (deleted)") != std::string::npos) return {};
  std::istringstream mounts(read_proc_text("/proc/self/mountinfo"));
  for (std::string line; std::getline(mounts, line);) {
    // The number of optional fields before the dash varies, so the file system type is found from
    // the separator, not by counting.
    const auto dash = line.find(" - ");
    if (dash == std::string::npos || !line.substr(dash + 3).starts_with("cgroup2 ")) continue;
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, device, root, point;
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    root = mount_field(root);
    point = mount_field(point);
    // The mount shows the part of the hierarchy below `root`; ours must lie in it.
    if (root != "/" && !(relative == root || relative.starts_with(root + "/"))) continue;
    // With root "/user" mounted at "/sys/fs/cgroup", "/user/app" leaves "/app" and gives
    // "/sys/fs/cgroup/app". Where ours is the root itself, nothing or "/" is left and the mount
    // point alone is the answer.
    const std::string below = root == "/" ? relative : relative.substr(root.size());
    return below == "/" ? point : point + below;
  }
  return {};
}

const std::string& cgroup_parent() {
  static const std::string folder = own_cgroup_folder();
  return folder;
}

std::atomic<unsigned> cgroups_made{0};

std::string new_cgroup_name() {
  // The pid keeps apart processes that share a parent cgroup, the atomic counter the calls of one
  // process, even when made on several threads.
  return cgroup_parent() + "/kestrune-call-" + std::to_string(::getpid()) + "-" + std::to_string(++cgroups_made);
}

bool probe_cgroups() {
  const std::string& parent = cgroup_parent();
  // A folder the guardian's script could not name whole.
  if (parent.empty() || parent.find('\n') != std::string::npos) return false;
  // Starting a child in a cgroup below takes the right to move processes out of ours.
  if (::access((parent + "/cgroup.procs").c_str(), W_OK) != 0) return false;
  const std::string probe = new_cgroup_name();
  if (::mkdir(probe.c_str(), 0755) != 0) return false;
  // Older kernels have no cgroup.kill and the hierarchy's root never shows one, so a child has to
  // be made to look for it.
  const bool killable = ::access((probe + "/cgroup.kill").c_str(), W_OK) == 0;
  ::rmdir(probe.c_str());
  return killable;
}

std::string find_bubblewrap() {
  const char* path = std::getenv("PATH");
  auto found = find_program("bwrap", path ? std::optional<std::string>(path) : std::nullopt, std::nullopt);
  return found ? *found : std::string();
}

bool probe_pid_namespace() {
  if (bubblewrap_program().empty()) return false;
  RunOptions options;
  options.timeout = std::chrono::seconds(20);
  // The shell's ":" does nothing and exits with 0, so a failure here speaks of bubblewrap or the
  // namespace, not of the command.
  auto ran = run_in_bubblewrap(bubblewrap_program(), pid_namespace_options(), "/bin/sh",
                               std::vector<std::string>{"-c", ":"}, options);
  if (!ran || !ran->succeeded()) {
    base::logger_for("kestrune_lib::process")
        ->info("Bubblewrap cannot start programs in a pid namespace here: {}",
               ran ? ran->describe() + " " + ran->err.bytes : ran.error());
    return false;
  }
  return true;
}

CallContainment probe_roads() {
  if (probe_pid_namespace()) return CallContainment::pid_namespace;
  if (call_cgroups_available()) return CallContainment::cgroup;
  return CallContainment::none;
}

}  // namespace

const std::string& bubblewrap_program() {
  static const std::string program = find_bubblewrap();
  return program;
}

bool call_cgroups_available() {
  static const bool available = probe_cgroups();
  return available;
}

CallContainment call_containment() {
  if (const int chosen = road_override.load(); chosen >= 0) {
    const auto road = static_cast<CallContainment>(chosen);
    if (road == CallContainment::cgroup && !call_cgroups_available()) return CallContainment::none;
    return road;
  }
  static const CallContainment found = probe_roads();
  return found;
}

void set_call_containment_for_tests(std::optional<CallContainment> road) {
  road_override.store(road ? static_cast<int>(*road) : -1);
}

std::optional<std::string> uncontained_calls_notice() {
  if (call_containment() != CallContainment::none) return std::nullopt;
  return "Neither bubblewrap nor a cgroup of the app's own can hold the commands agents run outside "
         "bubblewrap's sandbox here, so a job such a command moves out of its process group (setsid, "
         "set -m, a daemon, tmux new -d) runs on after its call and after the app.";
}

// bubblewrap applies its mounts in the order given: /proc has to follow the bind of the root,
// which would otherwise cover it with the outer process list.
std::span<const std::string> pid_namespace_options() {
  // The whole tree as it is, devices included; only the process list is the call's own.
  static const std::vector<std::string> options = {"--unshare-pid", "--die-with-parent", "--dev-bind", "/", "/",
                                                   "--proc", "/proc"};
  return options;
}

std::expected<CallCgroup, std::string> CallCgroup::create() {
  const std::string path = new_cgroup_name();
  if (::mkdir(path.c_str(), 0755) != 0) return std::unexpected(base::os_error_text(errno));
  base::UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    // Saved first, since the rmdir may overwrite errno.
    const int error = errno;
    ::rmdir(path.c_str());
    return std::unexpected(base::os_error_text(error));
  }
  guard_cgroup(path);
  return CallCgroup(path, std::move(folder));
}

// The path is emptied explicitly because a moved-from string may keep its text. The empty path is
// what tells the old object's destructor to leave the cgroup alone.
CallCgroup::CallCgroup(CallCgroup&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), folder_(std::move(other.folder_)) {}

void CallCgroup::kill_all() const {
  if (!folder_) return;
  const int fd = ::openat(folder_.get(), "cgroup.kill", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] const auto written = ::write(fd, "1", 1);
  ::close(fd);
}

CallCgroup::~CallCgroup() {
  if (path_.empty()) return;
  kill_all();
  // A killed process leaves the cgroup only once it has died; the kernel tells each change of
  // "populated" on cgroup.events. Bounded for a process stuck in the kernel.
  const int events = ::openat(folder_.get(), "cgroup.events", O_RDONLY | O_CLOEXEC);
  // One deadline for the whole wait, so that repeated wake-ups cannot stretch it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (events >= 0) {
    char text[256];
    // Reading from offset 0 fetches the current state and also arms the next poll, which reports
    // changes since the last read. An already empty cgroup therefore ends the loop without
    // waiting.
    const ssize_t n = ::pread(events, text, sizeof text - 1, 0);
    if (n < 0) break;
    text[n] = '\0';
    if (std::string_view(text).find("populated 0") != std::string_view::npos) break;
    // Rounded up, so a remaining 0.4 ms waits 1 ms instead of counting as time run out.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd changed{events, POLLPRI, 0};
    ::poll(&changed, 1, static_cast<int>(left));
  }
  if (events >= 0) ::close(events);
  folder_.reset();
  // The kernel refuses to remove a cgroup that still holds live processes, hence the wait before
  // this.
  if (::rmdir(path_.c_str()) != 0) {
    base::logger_for("kestrune_lib::process")
        ->warn("The cgroup {} of an ended call could not be removed: {}", path_, base::os_error_text(errno));
  }
  // Comes last, so the guardian still covers the cgroup during the kill and the wait, should the
  // app end in between.
  release_cgroup(path_);
}

}  // namespace kestrune::process
