#include "process/group_guard.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/logger.h"
#include "base/os_errors.h"
#include "process/child_exit.h"
#include "process/guardian_line.h"
#include "process/guardian_program.h"

namespace kestrune::process {
namespace {

// How often the guardian is looked at for a tracer or a stop: no event tells of either.
constexpr int kGuardianLookMs = 100;

// A guarded child, by the process handle opened while it was unreaped.
struct Entry {
  std::uint64_t serial;  // its name on the guardian's line
  pid_t pid;
  base::UniqueFd handle;
  GuardEnding ending;
};

struct Guardian {
  std::mutex mutex;
  std::condition_variable started;  // a guardian runs again (for the watch)
  base::UniqueFd program;           // the guardian's program (process/guardian_program.h) where it is sealed
  pid_t pid = -1;  // answered once the guardian has been handed everything
  int line = -1;   // this process's end; close-on-exec, so no other child holds it open
  // The guardian at the other end of the line, from its start.
  pid_t line_pid = -1;
  base::UniqueFd handle;
  bool watching = false;
  bool start_failure_told = false;
  std::uint64_t serials = 0;
  // Every child told, so that a guardian started after the last one ended can be handed them all.
  std::vector<Entry> held;
  std::set<std::string> cgroups;  // the calls' cgroups (process/call_containment.h), likewise
  // Guardians killed while another process traced them: that one reaps them, or we do once it lets go.
  std::vector<pid_t> unreaped;
};

// Never destroyed: children are still released while static objects go at exit.
Guardian& guardian() {
  static auto* held = new Guardian();
  return *held;
}

bool has_ended(const base::UniqueFd& handle) {
  pollfd end{handle.get(), POLLIN, 0};
  return ::poll(&end, 1, 0) == 1;
}

// Whether another process traces the guardian, or holds it stopped: it would end nothing then,
// and a tracer takes the stops we would otherwise be told of.
bool held_by_another(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("State:")) {
      const auto state = line.find_first_not_of(" \t", 6);
      if (state != std::string::npos && (line[state] == 'T' || line[state] == 't')) return true;
    } else if (line.starts_with("TracerPid:")) {
      return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
  }
  return false;
}

// Kills the guardian `pid` through its handle; without one (no descriptor was left for it) by its
// id, which is its own until this process reaps it.
void kill_guardian(const base::UniqueFd& handle, pid_t pid) {
  if (handle) {
    ::syscall(SYS_pidfd_send_signal, handle.get(), SIGKILL, nullptr, 0);
  } else {
    ::kill(pid, SIGKILL);
  }
}

// Sends one message of the line (process/guardian_line.h), with `handle` as its descriptor when
// given. A guardian that has gone takes nothing, and the send then fails without SIGPIPE. While
// the line is full the send waits, and a guardian that another program stopped or traces (which
// would never read again) is killed meanwhile, as the watch does, which ends the wait; the watch
// then starts another, handing it everything. (The watch's own thread hands a new guardian
// everything, so it cannot be the one to wait on it.)
void tell(Guardian& held, const std::string& text, int handle = -1) {
  if (held.line < 0) return;
  iovec part{const_cast<char*>(text.data()), text.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (handle >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &handle, sizeof handle);
  }
  bool killed = false;
  for (;;) {
    if (::sendmsg(held.line, &message, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) return;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return;
    pollfd room{held.line, POLLOUT, 0};
    if (::poll(&room, 1, kGuardianLookMs) == 0 && !killed && held_by_another(held.line_pid)) {
      kill_guardian(held.handle, held.line_pid);
      killed = true;
    }
  }
}

void tell_held(Guardian& held, const Entry& entry) {
  const char kind = entry.ending == GuardEnding::kill_leftover ? GUARDIAN_HOLD_KILL_LEFTOVER : GUARDIAN_HOLD_HANG_UP;
  tell(held, kind + std::to_string(entry.serial), entry.handle.get());
}

void watch(Guardian& held);

// Said once: every later child's start tries again, and would say it again.
void tell_start_failure(Guardian& held, int error) {
  if (std::exchange(held.start_failure_told, true)) return;
  base::logger_for("kestrune_lib::process")
      ->error("The guardian of the child processes could not start ({}): children can outlive this process "
              "should it be killed",
              base::os_error_text(error));
}

// Starts the guardian (process/guardian_program.h), its input the other end of a new line, and
// hands it every child and cgroup held. Called with the mutex held.
void start(Guardian& held) {
  // A program that cannot be sealed is made for this start alone (process/carried_program.h).
  base::UniqueFd once;
  if (!held.program) {
    auto program = guardian_program();
    if (!program) return tell_start_failure(held, program.error());
    (program->reusable ? held.program : once) = std::move(program->file);
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return tell_start_failure(held, errno);
  pid_t pid = -1;
  const int error = spawn_guardian(once ? once.get() : held.program.get(), ends[0], pid);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    return tell_start_failure(held, error);
  }
  held.line = ends[1];
  held.line_pid = pid;
  held.handle = process_handle(pid);
  for (const auto& entry : held.held) tell_held(held, entry);
  for (const auto& path : held.cgroups) tell(held, GUARDIAN_CGROUP + path);
  held.pid = pid;
  held.started.notify_all();
  if (!held.watching) {
    held.watching = true;
    std::thread([&held] { watch(held); }).detach();
  }
}

// Waits until the guardian `pid` has ended, and reaps it. Any program of the user can stop it
// (SIGSTOP) or trace it as well as kill it: a stopped guardian would end nothing, and once its line
// is full every child's start would wait on it for ever, so one stopped or traced is killed. A
// traced guardian's end goes to its tracer first, which may keep it unreaped: the end of its line
// (the guardian never writes to it) tells as well.
void wait_for_guardian_end(Guardian& held, pid_t pid, int line) {
  const base::UniqueFd handle = process_handle(pid);
  bool killed = false;
  for (;;) {
    pollfd ends[2] = {{line, POLLIN, 0}, {handle.get(), POLLIN, 0}};
    const int ready = ::poll(ends, handle ? 2 : 1, kGuardianLookMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) break;
    if (!killed && held_by_another(pid)) {
      kill_guardian(handle, pid);
      killed = true;
    }
  }
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid != pid) {
    std::lock_guard lock(held.mutex);
    held.unreaped.push_back(pid);
  }
}

// Reaps guardians whose tracer has let them go since.
void reap_released(Guardian& held) {
  std::erase_if(held.unreaped, [](pid_t pid) {
    siginfo_t info{};
    const int got = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
    return (got == 0 && info.si_pid == pid) || (got < 0 && errno == ECHILD);
  });
}

// Any program of the user can end the guardian; this process learns it and starts another at
// once, which takes over every child.
void watch(Guardian& held) {
  std::unique_lock lock(held.mutex);
  for (;;) {
    held.started.wait(lock, [&] { return held.line >= 0; });
    const int line = held.line;
    const pid_t ended = held.pid;
    lock.unlock();
    wait_for_guardian_end(held, ended, line);
    lock.lock();
    reap_released(held);
    ::close(held.line);
    held.line = -1;
    held.pid = -1;
    held.line_pid = -1;
    held.handle.reset();
    start(held);
    const pid_t now = held.pid;
    const std::size_t count = held.held.size();
    lock.unlock();
    if (now > 0) {
      base::logger_for("kestrune_lib::process")
          ->warn("The guardian of the child processes (pid {}) ended; guardian {} holds the {} children now",
                 ended, now, count);
    } else {
      base::logger_for("kestrune_lib::process")
          ->error("The guardian of the child processes (pid {}) ended and no other could start", ended);
    }
    lock.lock();
  }
}

}  // namespace

void guard_child(pid_t pid, GuardEnding ending) {
  if (pid <= 0) return;
  // Where the kernel gives no process handles (Linux before 5.3) the child is not guarded: by the
  // time the guardian used its id, the id could name another process. Such a child can outlive a
  // kill -9 of this process; the caller's own stop still holds while this process runs.
  base::UniqueFd handle = process_handle(pid);
  if (!handle) return;
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  const Entry& entry = held.held.emplace_back(Entry{++held.serials, pid, std::move(handle), ending});
  // A guardian that could not start (or restart) is tried again here.
  if (held.line < 0) {
    start(held);
  } else {
    tell_held(held, entry);
  }
}

void release_child(pid_t pid) {
  if (pid <= 0) return;
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  // The entry of the child that ended: `pid` may name a newer child as well by now, started and
  // guarded between the reap and this call, whose entry stays. A caller that lets go of a child
  // still running has none that ended.
  auto released = held.held.end();
  for (auto it = held.held.begin(); it != held.held.end(); ++it) {
    if (it->pid != pid) continue;
    const bool ended = has_ended(it->handle);
    if (released == held.held.end() || ended) released = it;
    if (ended) break;
  }
  if (released == held.held.end()) return;
  tell(held, GUARDIAN_RELEASE + std::to_string(released->serial));
  held.held.erase(released);
}

void guard_cgroup(const std::string& path) {
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  held.cgroups.insert(path);
  if (held.line < 0) {
    start(held);
  } else {
    tell(held, GUARDIAN_CGROUP + path);
  }
}

void release_cgroup(const std::string& path) {
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  if (held.cgroups.erase(path) == 0) return;
  tell(held, GUARDIAN_CGROUP_RELEASE + path);
}

std::optional<std::string> unguarded_children_notice() {
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  // Told from the guardian's own start, not from whether its program's file could be made: an
  // exec policy other than a mount's (Landlock, SELinux, AppArmor, fapolicyd) may refuse that file
  // all the same. Where none runs yet, it starts now, and holds what is guarded later.
  if (held.line < 0) start(held);
  if (held.line >= 0) return std::nullopt;
  return "The app's guardian cannot start here: this system lets no program of the app's run from memory "
         "(vm.memfd_noexec) nor from a file in the runtime, home or temporary folders, so should the app be "
         "killed, the commands agents run and the jobs they start run on after it.";
}

pid_t guardian_pid() {
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  return held.pid;
}

}  // namespace kestrune::process
