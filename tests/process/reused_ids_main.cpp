// The guardian's test of ids taken again: run as the first process of a user and pid namespace of
// the test's own ("driver <how> [no-group-handles]"), so that it can hand a chosen id to a new
// process, it starts a stand-in for the application ("app <how>") and kills it, then gives the id
// of a child the guardian held to a stranger as soon as that child is reaped, while the guardian
// still waits out its grace, and tells on its standard output what the guardian did:
//   "reused within the grace" (or why not), "kept child killed", "leftover killed", and
//   "stranger untouched" or what reached the stranger; "done" at the end.
// <how> is "hang-up" (the child ends on the guardian's hang-up), "ended" (the child ended before
// the application was killed, unreaped) or "leftover" (the child ends on the hang-up and leaves a
// process in its group that takes no notice of it, which pins the group's id).
#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/group_guard.h"
#include "process/spawn_group.h"
#include "support/group_signal_filter.h"
#include "support/stand_in.h"

namespace {

using namespace std::chrono_literals;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Starts `words` in a process group of its own, its output on `out` when given.
pid_t start_grouped(std::vector<std::string> words, int out = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  kestrune::process::start_in_own_group(attr);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  char path[] = "PATH=/usr/bin:/bin";
  char* envp[] = {path, nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error == 0 ? pid : -1;
}

// Starts the shell `script` in a process group of its own and reads the lines it says up to its
// "up", which it says once its traps are set: a hang-up before then would end what should take no
// notice of it. Answers the shell's id, with the other lines said in `said`.
pid_t start_once_up(const std::string& script, std::vector<std::string>& said) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  const pid_t pid = start_grouped({"/bin/sh", "-c", script}, out[1]);
  ::close(out[1]);
  for (;;) {
    const auto line = pid > 0 ? kestrune::testing::next_line(out[0], 60s) : std::nullopt;
    if (!line || *line == "up") {
      ::close(out[0]);
      return line ? pid : -1;
    }
    said.push_back(*line);
  }
}

// The stand-in for the application: its children, guarded, and then it waits to be killed.
int run_app(std::string_view how) {
  pid_t child = -1;
  pid_t leftover = -1;
  if (how == "leftover") {
    std::vector<std::string> said;
    // The process left in the group is a shell of its own, which alone can say its id and then "up".
    child = start_once_up("sh -c 'trap \"\" HUP TERM; echo $$; echo up; exec sleep 1000' & exec sleep 1000", said);
    if (child < 0 || said.size() != 1) return 2;
    leftover = std::stoi(said[0]);
  } else {
    child = start_grouped({how == "ended" ? "/bin/true" : "/bin/sleep", "1000"});
  }
  if (child < 0) return 2;
  kestrune::process::guard_child(child);
  // Ends with the guardian's SIGKILL alone, so that the guardian waits out its whole grace.
  std::vector<std::string> said;
  const pid_t kept = start_once_up("trap '' HUP TERM; echo up; exec sleep 1000", said);
  if (kept < 0) return 2;
  kestrune::process::guard_child(kept);
  if (how == "ended") {
    // Ended, and left unreaped as an application that has not come to it yet.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0) return 2;
  }
  say("child " + std::to_string(child));
  say("kept " + std::to_string(kept));
  if (leftover > 0) say("leftover " + std::to_string(leftover));
  say("guardian " + std::to_string(kestrune::process::guardian_pid()));
  say("ready");
  for (;;) ::pause();
}

// The stranger that takes the id: it leads a process group of that id too, and notes on `notes`
// every signal it gets. SIGUSR1 from the driver asks for the end: it then notes what else is
// pending, says "end" and leaves.
[[noreturn]] void be_stranger(int notes) {
  ::setpgid(0, 0);
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
  auto note = [notes](const std::string& text) { (void)!::write(notes, text.data(), text.size()); };
  for (;;) {
    siginfo_t info{};
    int got = ::sigwaitinfo(&all, &info);
    if (got < 0) continue;
    if (got != SIGUSR1) {
      note("signal " + std::to_string(got) + "\n");
      continue;
    }
    const timespec none{};
    while ((got = ::sigtimedwait(&all, &info, &none)) > 0) note("signal " + std::to_string(got) + "\n");
    note("end\n");
    ::_exit(0);
  }
}

// A new process with the id `pid`, which only the first process of a pid namespace may choose.
pid_t start_stranger(pid_t pid, int notes) {
  clone_args args{};
  args.exit_signal = SIGCHLD;
  args.set_tid = reinterpret_cast<std::uintptr_t>(&pid);
  args.set_tid_size = 1;
  const long made = ::syscall(SYS_clone3, &args, sizeof args);
  if (made == 0) be_stranger(notes);
  return static_cast<pid_t>(made);
}

std::string ending_of(int status) {
  if (WIFSIGNALED(status)) return "by signal " + std::to_string(WTERMSIG(status));
  return "with status " + std::to_string(WEXITSTATUS(status));
}

int drive(const char* self, const std::string& how, bool no_group_handles) {
  if (::getpid() != 1) {
    say("not the first process of its namespace");
    return 2;
  }
  say("namespace");
  if (no_group_handles && !kestrune::testing::refuse_group_signals_by_handle()) {
    say("no filter");
    return 2;
  }
  const kestrune::testing::StandIn app = kestrune::testing::start_stand_in(self, {"app", how});
  if (app.pid < 0) return 2;
  std::map<std::string, pid_t> pids;
  for (;;) {
    const auto line = kestrune::testing::next_line(app.out, 60s);
    if (!line) {
      say("the application did not start its children");
      return 2;
    }
    if (*line == "ready") break;
    const auto blank = line->find(' ');
    pids[line->substr(0, blank)] = std::stoi(line->substr(blank + 1));
  }
  ::kill(app.pid, SIGKILL);
  int status = 0;
  ::waitpid(app.pid, &status, 0);
  // The application's children are this process's now, the first of the namespace.
  const pid_t child = pids["child"];
  const pid_t guardian = pids["guardian"];
  ::waitpid(child, &status, 0);
  pid_t stranger = -1;
  int notes[2] = {-1, -1};
  if (how != "leftover") {
    if (::pipe2(notes, O_CLOEXEC) != 0) return 2;
    stranger = start_stranger(child, notes[1]);
    ::close(notes[1]);
    if (stranger != child) {
      say(std::string("not reused: ") + std::strerror(errno));
      return 2;
    }
    siginfo_t info{};
    const bool running =
        ::waitid(P_PID, static_cast<id_t>(guardian), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    say(running ? "reused within the grace" : "reused after the grace");
  }
  ::waitpid(guardian, &status, 0);
  ::waitpid(pids["kept"], &status, 0);
  say(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "kept child killed" : "kept child ended " + ending_of(status));
  if (const pid_t leftover = pids["leftover"]; leftover > 0) {
    // What the guardian sent went before its end; a failure guard only, in case nothing did.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, leftover, 0));
    pollfd ended{handle, POLLIN, 0};
    if (handle < 0 || ::poll(&ended, 1, 60'000) != 1) {
      say("leftover lived");
      ::kill(leftover, SIGKILL);
      ::waitpid(leftover, &status, 0);
    } else {
      ::waitpid(leftover, &status, 0);
      say(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "leftover killed" : "leftover ended " + ending_of(status));
    }
  }
  if (stranger > 0) {
    ::kill(stranger, SIGUSR1);
    std::string noted;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(notes[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
      if (got > 0) noted.append(buffer, static_cast<std::size_t>(got));
    ::waitpid(stranger, &status, 0);
    if (noted.ends_with("end\n")) {
      noted.resize(noted.size() - 4);
    } else {
      noted += "killed " + ending_of(status) + "\n";
    }
    if (!noted.empty()) noted.pop_back();
    std::replace(noted.begin(), noted.end(), '\n', ';');
    say(noted.empty() ? "stranger untouched" : "stranger: " + noted);
  }
  say("done");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 2 ? argv[1] : "";
  if (role == "app") return run_app(argv[2]);
  if (role == "driver") return drive(argv[0], argv[2], argc > 3 && std::string_view(argv[3]) == "no-group-handles");
  std::fprintf(stderr, "usage: %s driver <hang-up|ended|leftover> [no-group-handles] | app <how>\n", argv[0]);
  return 2;
}
