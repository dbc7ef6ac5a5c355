#include "process/group_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "process/spawn_group.h"

namespace kestrune::process {
namespace {

// Reads "+id" and "-id" lines until its input ends, keeping the ids in a blank-separated list;
// then the hang-up a closed terminal gives and SIGTERM to each id and the group it names, and
// SIGKILL to what is still there after two seconds. It ignores SIGHUP and SIGINT itself, so that a
// closed terminal or a Ctrl-C meant for this process's group does not end it first.
constexpr const char* kGuardianScript = R"(trap '' HUP INT
set -f
live=' '
while IFS= read -r line; do
  case $line in
    +*) live="$live${line#+} " ;;
    -*) id=${line#-}; case $live in *" $id "*) live="${live%%" $id "*} ${live#*" $id "}" ;; esac ;;
  esac
done
[ "$live" = ' ' ] && exit 0
for id in $live; do kill -HUP -$id $id; kill -TERM -$id $id; done 2>/dev/null
n=0
while [ $n -lt 20 ]; do
  left=
  for id in $live; do kill -0 $id 2>/dev/null || kill -0 -$id 2>/dev/null && left=1; done
  [ -z "$left" ] && exit 0
  sleep 0.1
  n=$((n+1))
done
for id in $live; do kill -KILL -$id $id; done 2>/dev/null
exit 0
)";

struct Guardian {
  std::mutex mutex;
  bool tried = false;
  pid_t pid = -1;
  int line = -1;  // this process's end; close-on-exec, so no other child holds it open
};

// Never destroyed: children are still released while static objects go at exit.
Guardian& guardian() {
  static auto* held = new Guardian();
  return *held;
}

// Starts the guardian under /bin/sh in a process group of its own with default signal handling,
// its input the other end of `line`. Called with the mutex held.
void start(Guardian& held) {
  held.tried = true;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  start_in_own_group(attr);
  std::string name = "kestrune-guard", flag = "-c", script = kGuardianScript;
  char* argv[] = {name.data(), flag.data(), script.data(), nullptr};
  std::string path = "PATH=/usr/bin:/bin";
  char* envp[] = {path.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    return;
  }
  held.pid = pid;
  held.line = ends[1];
}

void tell(Guardian& held, const std::string& line) {
  // A guardian that has gone takes nothing; the send then fails without SIGPIPE.
  if (held.line >= 0) (void)::send(held.line, line.data(), line.size(), MSG_NOSIGNAL);
}

}  // namespace

void guard_child(pid_t pid) {
  if (pid <= 0) return;
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  if (!held.tried) start(held);
  tell(held, "+" + std::to_string(pid) + "\n");
}

void release_child(pid_t pid) {
  if (pid <= 0) return;
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  tell(held, "-" + std::to_string(pid) + "\n");
}

pid_t guardian_pid() {
  auto& held = guardian();
  std::lock_guard lock(held.mutex);
  return held.pid;
}

}  // namespace kestrune::process
