#include "process/group_guard.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/logger.h"
#include "process/child_exit.h"
#include "process/spawn_group.h"

namespace kestrune::process {
namespace {

// How often the guardian is looked at for a tracer or a stop: no event tells of either.
constexpr int kGuardianLookMs = 100;

// Reads "+id", "k id" and "-id" lines until its input ends, keeping the ids in blank-separated
// lists; then the hang-up a closed terminal gives and SIGTERM to each "+" id and the group it
// names, and SIGKILL to what is still there of either list after five seconds (a shell passes the
// hang-up on to its jobs first, however busy the machine). A "k" id gets the SIGKILL only: its
// hang-up comes from elsewhere. It ignores SIGHUP and SIGINT itself, so that a closed terminal or a
// Ctrl-C meant for this process's group does not end it first.
constexpr const char* kGuardianScript = R"(trap '' HUP INT
set -f
live=' '
late=' '
nl='
'
cgroups=$nl
while IFS= read -r line; do
  case $line in
    +*) live="$live${line#+} " ;;
    k*) late="$late${line#k} " ;;
    -*) id=${line#-}
      case $live in *" $id "*) live="${live%%" $id "*} ${live#*" $id "}" ;; esac
      case $late in *" $id "*) late="${late%%" $id "*} ${late#*" $id "}" ;; esac ;;
    c*) cgroups="$cgroups${line#c}$nl" ;;
    u*) g=${line#u}; case $cgroups in *"$nl$g$nl"*) cgroups="${cgroups%%"$nl$g$nl"*}$nl${cgroups#*"$nl$g$nl"}" ;; esac ;;
  esac
done
[ "$live" = ' ' ] && [ "$late" = ' ' ] && [ "$cgroups" = "$nl" ] && exit 0
while IFS= read -r g; do [ -n "$g" ] && echo 1 >"$g/cgroup.kill"; done 2>/dev/null <<EOF
$cgroups
EOF
for id in $live; do kill -HUP -$id $id; kill -TERM -$id $id; done 2>/dev/null
n=0
while [ $n -lt 50 ]; do
  left=
  for id in $live $late; do kill -0 $id 2>/dev/null || kill -0 -$id 2>/dev/null && left=1; done
  while IFS= read -r g; do [ -n "$g" ] && ! rmdir "$g" 2>/dev/null && [ -d "$g" ] && left=1; done <<EOF
$cgroups
EOF
  [ -z "$left" ] && exit 0
  sleep 0.1
  n=$((n+1))
done
for id in $live $late; do kill -KILL -$id $id; done 2>/dev/null
exit 0
)";

struct Guardian {
  std::mutex mutex;
  std::condition_variable started;  // a guardian runs again (for the watch)
  pid_t pid = -1;
  int line = -1;  // this process's end; close-on-exec, so no other child holds it open
  bool watching = false;
  // Every id told, with the mark of its line ('+' or 'k'), so that a guardian started after the
  // last one ended can be handed them all.
  std::map<pid_t, char> held;
  std::set<std::string> cgroups;  // the calls' cgroups (process/call_containment.h), likewise
  // Guardians killed while another process traced them: that one reaps them, or we do once it lets go.
  std::vector<pid_t> unreaped;
};

// Never destroyed: children are still released while static objects go at exit.
Guardian& guardian() {
  static auto* held = new Guardian();
  return *held;
}

// Writes every byte; a guardian that has gone takes nothing, and the send then fails without SIGPIPE.
void tell(Guardian& held, const std::string& lines) {
  std::size_t sent = 0;
  while (held.line >= 0 && sent < lines.size()) {
    const ssize_t n = ::send(held.line, lines.data() + sent, lines.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

void watch(Guardian& held);

// Starts the guardian under /bin/sh in a process group of its own with default signal handling,
// its input the other end of `line`, and hands it every id held. Called with the mutex held.
void start(Guardian& held) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  pid_t pid = -1;
  const int error = spawn_watcher("kestrune-guard", kGuardianScript, ends[0], -1, {}, pid);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    return;
  }
  held.line = ends[1];
  std::string lines;
  for (const auto& [id, mark] : held.held) lines += mark + std::to_string(id) + "\n";
  for (const auto& path : held.cgroups) lines += "c" + path + "\n";
  tell(held, lines);
  held.pid = pid;
  held.started.notify_all();
  if (!held.watching) {
    held.watching = true;
    std::thread([&held] { watch(held); }).detach();
  }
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

// Waits until the guardian `pid` has ended, and reaps it. Any program of the user can stop it
// (SIGSTOP) or trace it as well as kill it: a stopped guardian would end nothing, and once its line
// is full every child's start would wait on it for ever, so one stopped or traced is killed
// (unreaped, its id is still its own). A traced guardian's end goes to its tracer first, which may
// keep it unreaped: the end of its line (the guardian never writes to it) tells as well.
void wait_for_guardian_end(Guardian& held, pid_t pid, int line) {
  const base::UniqueFd handle = process_handle(pid);
  bool killed = false;
  for (;;) {
    pollfd ends[2] = {{line, POLLIN, 0}, {handle.get(), POLLIN, 0}};
    const int ready = ::poll(ends, handle ? 2 : 1, kGuardianLookMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) break;
    if (!killed && held_by_another(pid)) {
      ::kill(pid, SIGKILL);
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
// once, which takes over every id.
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
    start(held);
    const pid_t now = held.pid;
    const std::size_t count = held.held.size();
    lock.unlock();
    if (now > 0) {
      base::logger_for("kestrune_lib::process")
          ->warn("The guardian of the child processes (pid {}) ended; guardian {} holds the {} process groups now",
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
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  const char mark = ending == GuardEnding::kill_leftover ? 'k' : '+';
  held.held[pid] = mark;
  // A guardian that could not start (or restart) is tried again here.
  if (held.line < 0) {
    start(held);
  } else {
    tell(held, mark + std::to_string(pid) + "\n");
  }
}

void release_child(pid_t pid) {
  if (pid <= 0) return;
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  if (held.held.erase(pid) == 0) return;
  tell(held, "-" + std::to_string(pid) + "\n");
}

void guard_cgroup(const std::string& path) {
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  held.cgroups.insert(path);
  if (held.line < 0) {
    start(held);
  } else {
    tell(held, "c" + path + "\n");
  }
}

void release_cgroup(const std::string& path) {
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  if (held.cgroups.erase(path) == 0) return;
  tell(held, "u" + path + "\n");
}

pid_t guardian_pid() {
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  return held.pid;
}

}  // namespace kestrune::process
