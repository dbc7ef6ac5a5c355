#include "process/child_process.h"
#include "process/call_containment.h"
#include "process/group_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/descendant_watch.h"
#include "support/leaving_jobs.h"
#include "support/scoped_env.h"
#include "support/proc_parent.h"
#include "support/temp_folder.h"

namespace kestrune::process {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::own_children;

std::expected<RunResult, std::string> sh(const std::string& script, RunOptions options = {}) {
  return run("/bin/sh", std::vector<std::string>{"-c", script}, options);
}

// True once the process is gone or has ended and only waits to be reaped by someone else.
bool is_dead(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// Waits until the process has ended. A pidfd reports the end of any process, not only of a
// child, so the grandchildren a run leaves behind can be waited for; one already gone has ended.
bool ends_within(pid_t pid, std::chrono::milliseconds timeout) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd ended{fd, POLLIN, 0};
  const bool done = ::poll(&ended, 1, static_cast<int>(timeout.count())) == 1;
  ::close(fd);
  return done;
}

// Waits until the child writes a line into the named pipe at `path`.
bool child_signalled(const std::string& path, std::chrono::milliseconds timeout) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // With no writer yet, the pipe reports nothing until the child opens it and writes.
  pollfd written{fd, POLLIN, 0};
  const bool done = ::poll(&written, 1, static_cast<int>(timeout.count())) == 1 && (written.revents & POLLIN);
  ::close(fd);
  return done;
}

// No child of this process is left, running or unreaped, but the guardian that ends children
// should this process die (process/group_guard.h).
void expect_no_children() {
  int status = 0;
  errno = 0;
  const pid_t guardian = guardian_pid();
  if (guardian < 0) {
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    return;
  }
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), 0);
  EXPECT_EQ(own_children(), std::vector<pid_t>{guardian});
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchanged) {
  const std::vector<std::string> args = {"two words", "\"double\" 'single'", "$HOME `id` $(id)", "", "a\nb",
                                         "*", "-n", ";|&"};
  auto result = run("/usr/bin/printf", [&] {
    std::vector<std::string> all = {"%s\\0"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }());
  ASSERT_TRUE(result) << result.error();
  std::string expected;
  for (const auto& arg : args) expected += arg + '\0';
  EXPECT_EQ(result->out.bytes, expected);
  EXPECT_TRUE(result->succeeded());
}

TEST(ChildProcess, ReportsHowTheProgramEnded) {
  struct Case {
    std::string script;
    Ending ending;
    int exit_code;
    int signal;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"echo out; echo err >&2", Ending::Exited, 0, 0, "out\n", "err\n"},
      {"printf partial; exit 3", Ending::Exited, 3, 0, "partial", ""},
      {"kill -TERM $$", Ending::Signalled, -1, SIGTERM, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto result = sh(c.script);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->ending, c.ending);
    EXPECT_EQ(result->exit_code, c.exit_code);
    EXPECT_EQ(result->signal, c.signal);
    EXPECT_EQ(result->out.bytes, c.out);
    EXPECT_EQ(result->err.bytes, c.err);
    EXPECT_EQ(result->succeeded(), c.ending == Ending::Exited && c.exit_code == 0);
  }
  expect_no_children();
}

// Pretends that only `road` holds a model's commands while it lives.
struct RoadForTests {
  explicit RoadForTests(CallContainment road) { set_call_containment_for_tests(road); }
  ~RoadForTests() { set_call_containment_for_tests(std::nullopt); }
  RoadForTests(const RoadForTests&) = delete;
  RoadForTests& operator=(const RoadForTests&) = delete;
};

// Every road that can hold a model's command here (end_group), and none.
std::vector<CallContainment> holding_roads() {
  std::vector<CallContainment> roads = {CallContainment::none};
  if (call_containment() == CallContainment::pid_namespace) roads.push_back(CallContainment::pid_namespace);
  if (call_cgroups_available()) roads.push_back(CallContainment::cgroup);
  return roads;
}

// On every road, held or not: inside bubblewrap's namespace too a program that could not be
// started is not taken for one that ran and failed.
TEST(ChildProcess, ProgramThatCannotStartIsAnError) {
  TempFolder folder;
  folder.write("not-executable", "#!/bin/sh\n");
  // Executable, so only the exec can tell that it cannot run.
  ::chmod(folder.write("no-interpreter", "#!/nonexistent/interpreter\n").c_str(), 0755);
  struct Case {
    std::string program;
    std::optional<std::string> working_dir;
    std::string error;
  };
  const Case cases[] = {
      {"kestrune-no-such-program", std::nullopt, "No such file or directory"},
      {"/nonexistent/program", std::nullopt, "No such file or directory"},
      {(folder.path() / "not-executable").string(), std::nullopt, "Permission denied"},
      {(folder.path() / "no-interpreter").string(), std::nullopt, "No such file or directory"},
      {"/bin/true", folder.str() + "/missing-folder", "No such file or directory"},
  };
  for (const auto held : holding_roads()) {
    RoadForTests road(held);
    for (const bool end_group : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " on road " + std::to_string(static_cast<int>(held)) +
                     (end_group ? ", held" : ""));
        RunOptions options;
        options.working_dir = c.working_dir;
        options.end_group = end_group;
        auto result = run(c.program, {}, options);
        ASSERT_FALSE(result) << result->describe() << ": " << result->err.bytes;
        EXPECT_EQ(result.error(), c.error);
      }
    }
  }
  expect_no_children();
}

TEST(ChildProcess, OutputBeyondTheCapIsDroppedAndReported) {
  RunOptions options;
  options.output_cap = 1000;
  // Far more than a pipe holds: the child must not block once the cap is reached.
  auto result = sh("head -c 3000000 /dev/zero; head -c 10 /dev/zero >&2", options);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->succeeded());
  EXPECT_EQ(result->out.bytes.size(), 1000u);
  EXPECT_TRUE(result->out.truncated);
  EXPECT_EQ(result->err.bytes.size(), 10u);
  EXPECT_FALSE(result->err.truncated);
}

// A caller that reads no further than the cap does not wait for a child that would go on.
TEST(ChildProcess, OutputBeyondTheCapEndsTheChildWhenAsked) {
  RunOptions options;
  options.output_cap = 1000;
  options.end_at_cap = true;
  options.timeout = 120s;
  auto result = sh("while :; do echo line; done", options);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->ending, Ending::Signalled);
  EXPECT_FALSE(result->succeeded());
  EXPECT_TRUE(result->out.truncated);
  EXPECT_EQ(result->out.bytes.substr(0, 5), "line\n");
  expect_no_children();
}

// Output handed over as it comes is every byte, kept nowhere; a reader that has read enough
// ends the child at once.
TEST(ChildProcess, OutputIsHandedOverAsItComesUntilTheReaderStops) {
  RunOptions options;
  options.output_cap = 1000;
  std::string seen;
  options.on_stdout = [&](std::string_view bytes) {
    seen.append(bytes);
    return true;
  };
  auto whole = sh("i=0; while [ $i -lt 2000 ]; do echo line; i=$((i+1)); done", options);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_TRUE(whole->succeeded());
  EXPECT_EQ(seen.size(), 2000U * 5);  // past the cap, which bounds only what is kept
  EXPECT_EQ(whole->out.bytes, "");
  EXPECT_FALSE(whole->out.truncated);

  std::size_t chunks = 0;
  options.timeout = 120s;
  options.on_stdout = [&](std::string_view) { return ++chunks < 2; };
  auto stopped = sh("while :; do echo line; done", options);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped->ending, Ending::Signalled);
  EXPECT_EQ(chunks, 2U);
  expect_no_children();
}

TEST(ChildProcess, TimeOutKillsTheWholeGroupAndReaps) {
  RunOptions options;
  // Time for a loaded machine to print the pid first; the sleep is far past it.
  options.timeout = 2s;
  // The grandchild shares the group; its pid is printed before the shell waits on it.
  auto result = sh("sleep 60 & echo $!; wait", options);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->ending, Ending::TimedOut);
  EXPECT_FALSE(result->succeeded());
  EXPECT_EQ(result->describe(), "timed out");
  const pid_t grandchild = std::stoi(result->out.bytes);
  EXPECT_TRUE(ends_within(grandchild, 10s));
  EXPECT_TRUE(is_dead(grandchild));
  expect_no_children();
}

TEST(ChildProcess, StopRequestKillsTheChild) {
  TempFolder folder;
  const std::string started = folder.str() + "/started";
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  std::stop_source stop;
  RunOptions options;
  options.stop = stop.get_token();
  options.timeout = 60s;
  std::thread canceller([&] {
    EXPECT_TRUE(child_signalled(started, 10s));  // the child runs and its grandchild too
    stop.request_stop();
  });
  auto result = sh("sleep 30 & echo $!; echo > '" + started + "'; wait", options);
  canceller.join();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->ending, Ending::Cancelled);
  const pid_t grandchild = std::stoi(result->out.bytes);
  EXPECT_TRUE(ends_within(grandchild, 10s));
  EXPECT_TRUE(is_dead(grandchild));
  expect_no_children();
}

TEST(ChildProcess, StopAlreadyRequestedStartsNothing) {
  TempFolder folder;
  std::stop_source stop;
  stop.request_stop();
  RunOptions options;
  options.stop = stop.get_token();
  auto result = sh("touch '" + folder.str() + "/ran'", options);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ending, Ending::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "ran"));
}

TEST(ChildProcess, LingeringGrandchildDoesNotHoldTheCall) {
  // The grandchild keeps standard output open after the child has exited.
  auto result = sh("sleep 30 & echo $!");
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->succeeded());
  const pid_t grandchild = std::stoi(result->out.bytes);
  EXPECT_FALSE(is_dead(grandchild));  // returned without waiting for it
  ::kill(grandchild, SIGKILL);
}

// A model's command (end_group) takes what it put in the background with it, however the job was
// left: holding the output or not, ignoring the hang-up and SIGTERM, as a tree of jobs, after a
// leader that failed or was killed, and (on a road that holds them) moved out of the group; at
// the call's own end and at a stop. The leader's own ending is reported as it was.
void expect_runs_leave_nothing_behind(bool leaving_too) {
  struct Case {
    std::string script;
    Ending ending;
    int exit_code;
    bool stopped = false;  // stopped once it says "up", rather than left to end
  };
  const std::string tag = kestrune::testing::run_tag();
  const std::string job = "sleep " + tag;
  std::vector<Case> cases = {
      {job + " >/dev/null 2>&1 &", Ending::Exited, 0},
      {job + " &", Ending::Exited, 0},  // the job holds the output open
      {"(trap '' HUP TERM INT; exec " + job + ") >/dev/null 2>&1 &", Ending::Exited, 0},
      {"(" + job + " & " + job + " & wait) >/dev/null 2>&1 &", Ending::Exited, 0},
      {job + " >/dev/null 2>&1 & exit 3", Ending::Exited, 3},
      {job + " >/dev/null 2>&1 & kill -KILL $$", Ending::Signalled, -1},
      {"nohup " + job + " >/dev/null 2>&1 &", Ending::Exited, 0},
  };
  TempFolder folder;
  if (leaving_too) {
    for (const auto& leaving : testing::jobs_leaving_the_group(job, folder.str())) {
      cases.push_back({leaving.line, Ending::Exited, 0});
      cases.push_back({leaving.line + "\necho up >&2; exec " + job, Ending::Cancelled, -1, true});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    testing::DescendantWatch watch;
    std::stop_source stop;
    RunOptions options;
    options.end_group = true;
    options.stop = stop.get_token();
    if (c.stopped) {
      options.on_stderr_line = [&](std::string_view line) {
        if (line == "up") stop.request_stop();
      };
    }
    auto result = run("/bin/bash", std::vector<std::string>{"-c", c.script}, options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->ending, c.ending) << result->err.bytes;
    EXPECT_EQ(result->exit_code, c.exit_code) << result->err.bytes;
    EXPECT_EQ(watch.tagged_survivors(tag, 60s), std::vector<std::string>{});
    EXPECT_EQ(watch.survivors(60s), std::vector<pid_t>{});
  }
  // Without it a job stays, as helpers a program starts for later (git's) may.
  auto kept = sh(job + " >/dev/null 2>&1 & echo $!");
  ASSERT_TRUE(kept) << kept.error();
  const pid_t left = std::stoi(kept->out.bytes);
  EXPECT_FALSE(is_dead(left));
  ::kill(left, SIGKILL);
  (void)ends_within(left, 60s);
}

// Where bubblewrap starts programs, in the call's own pid namespace.
TEST(ChildProcess, EndingTheGroupLeavesNothingOfTheRunBehind) {
  if (call_containment() != CallContainment::pid_namespace) {
    GTEST_SKIP() << "bubblewrap cannot start programs here";
  }
  expect_runs_leave_nothing_behind(true);
}

// Where it cannot, in the call's own cgroup, killed whole.
TEST(ChildProcess, WithoutBubblewrapTheCallsCgroupEndsWhatLeftTheGroup) {
  if (!call_cgroups_available()) {
    GTEST_SKIP() << "no cgroup (version 2) below this process's can be made here";
  }
  RoadForTests road(CallContainment::cgroup);
  ASSERT_EQ(call_containment(), CallContainment::cgroup);
  expect_runs_leave_nothing_behind(true);
  // Each call's cgroup goes with it.
  std::vector<std::string> left;
  const std::string mark = "kestrune-call-" + std::to_string(::getpid()) + "-";
  for (const auto& entry : std::filesystem::recursive_directory_iterator("/sys/fs/cgroup",
                                                                          std::filesystem::directory_options::skip_permission_denied)) {
    if (entry.is_directory() && entry.path().filename().string().starts_with(mark)) left.push_back(entry.path());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// Where neither can hold the calls, their process group still ends with them, and the page says
// what runs on.
TEST(ChildProcess, WithNeitherTheGroupStillEndsAndThePageIsTold) {
  {
    RoadForTests road(CallContainment::none);
    expect_runs_leave_nothing_behind(false);
    const auto notice = uncontained_calls_notice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("runs on after its call and after the app"), std::string::npos) << *notice;
  }
  RoadForTests road(CallContainment::pid_namespace);
  EXPECT_EQ(uncontained_calls_notice(), std::nullopt);
}

// What holds the call changes nothing it sees: its working folder, environment, input, devices,
// user, exit status and a signal that ended it.
TEST(ChildProcess, AHeldCallSeesWhatAnyOtherRunSees) {
  TempFolder folder;
  const std::string script =
      "pwd; echo \"$KESTRUNE_SEEN\" \"$0\"; cat; stat -c '%t:%T' /dev/null; id -u; ls /dev | wc -l; "
      "test -t 0 || echo no-terminal; exit 7";
  const auto seen = [&](bool held) {
    RunOptions options;
    options.end_group = held;
    options.working_dir = folder.str();
    options.env = {{"KESTRUNE_SEEN", "seen"}};
    options.stdin_text = "input\n";
    return run("/bin/bash", std::vector<std::string>{"-c", script}, options);
  };
  const auto plain = seen(false);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->exit_code, 7);
  for (const auto held : holding_roads()) {
    SCOPED_TRACE(static_cast<int>(held));
    RoadForTests road(held);
    const auto result = seen(true);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->out.bytes, plain->out.bytes);
    EXPECT_EQ(result->err.bytes, plain->err.bytes);
    EXPECT_EQ(result->ending, Ending::Exited);
    EXPECT_EQ(result->exit_code, 7);
    RunOptions options;
    options.end_group = true;
    const auto segv = sh("kill -SEGV $$", options);
    ASSERT_TRUE(segv) << segv.error();
    EXPECT_EQ(segv->ending, Ending::Signalled);
    EXPECT_EQ(segv->signal, SIGSEGV);
    EXPECT_FALSE(run("no-such-program-here", {}, options));
  }
}

// A program's own exit status is told as it is, however high (a shell passes on a child's
// 128 + signal so), and a signal that ended it as that signal, on every road.
TEST(ChildProcess, AHeldCallsEndingIsToldAsItWas) {
  struct Case {
    std::string script;
    Ending ending;
    int exit_code;
    int signal;
  };
  const Case cases[] = {
      {"exit 137", Ending::Exited, 137, 0},
      {"exit 134", Ending::Exited, 134, 0},
      {"exit 129", Ending::Exited, 129, 0},
      // A script passing on the 128 + 9 of a timeout that killed its command (and, in its group,
      // itself); the alarm tells timeout that its time is up.
      {"timeout -s KILL 1000 sh -c 'kill -ALRM $PPID; exec sleep 1000'; exit $?", Ending::Exited, 137, 0},
      {"kill -KILL $$", Ending::Signalled, -1, SIGKILL},
      {"kill -ABRT $$", Ending::Signalled, -1, SIGABRT},
  };
  for (const auto held : holding_roads()) {
    RoadForTests road(held);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.script + " on road " + std::to_string(static_cast<int>(held)));
      RunOptions options;
      options.end_group = true;
      const auto result = run("/bin/bash", std::vector<std::string>{"-c", c.script}, options);
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->ending, c.ending) << result->describe();
      EXPECT_EQ(result->exit_code, c.exit_code) << result->describe();
      EXPECT_EQ(result->signal, c.signal) << result->describe();
    }
  }
}

// No process of a call can write how it ended: the report of the namespace's first process is out
// of its reach (the first process is not dumpable), and where a process could reach it all the
// same (one that keeps CAP_SYS_PTRACE over the first process, as under bubblewrap run by root) a
// report it wrote is not taken. On both ways into bubblewrap: a model's held command, and a run in
// bubblewrap's sandbox, there also as bubblewrap runs for a user (no capability in the sandbox).
TEST(ChildProcess, AHeldCallsProcessesCannotWriteItsEnding) {
  if (call_containment() != CallContainment::pid_namespace) GTEST_SKIP() << "bubblewrap cannot start programs here";
  // A report as the first process writes it: kind, then value, each four bytes (little-endian).
  const auto forge = [](const char* report) { return std::string("printf '") + report + "' > /proc/1/fd/5"; };
  const std::string ended_0 = forge("\\002\\0\\0\\0\\0\\0\\0\\0");
  const std::string not_found = forge("\\001\\0\\0\\0\\002\\0\\0\\0");
  const std::string killed = forge("\\002\\0\\0\\0\\011\\0\\0\\0");
  struct Case {
    std::string name;
    std::string script;
    int exit_code;
    // Told so that bubblewrap's own status cannot gainsay it: only a report out of reach holds,
    // which is out of reach of a process with no capability.
    bool without_capabilities = false;
  };
  const Case cases[] = {
      {"told it exited 0", "echo out; (" + ended_0 + ") 2>/dev/null; exit 3", 3},
      {"told it could not start", "echo out; (" + not_found + ") 2>/dev/null; exit 3", 3},
      {"told it exited 0 from a job that left the group",
       "echo out; setsid sh -c '" + ended_0 + "' 2>/dev/null; exit 3", 3},
      {"told a kill", "echo out; (" + killed + ") 2>/dev/null; exit 137", 137, true},
  };
  struct Way {
    const char* name;
    bool sandboxed;
    std::vector<std::string> options;
    bool with_capabilities;  // the call's processes keep capabilities in there
  };
  const bool root = ::geteuid() == 0;
  std::vector<std::string> as_user(pid_namespace_options().begin(), pid_namespace_options().end());
  if (root) as_user.insert(as_user.end(), {"--unshare-user", "--uid", "65534", "--gid", "65534", "--chdir", "/"});
  const Way ways[] = {
      {"held", false, {}, root},
      {"in the sandbox", true, {pid_namespace_options().begin(), pid_namespace_options().end()}, root},
      {"in the sandbox, as a user", true, as_user, false},
  };
  for (const auto& way : ways) {
    for (const auto& c : cases) {
      if (c.without_capabilities && way.with_capabilities) continue;
      SCOPED_TRACE(c.name + ", " + way.name);
      RunOptions options;
      options.end_group = !way.sandboxed;
      const std::vector<std::string> args = {"-c", c.script};
      const auto result = way.sandboxed
                              ? run_in_bubblewrap(bubblewrap_program(), way.options, "/bin/bash", args, options)
                              : run("/bin/bash", args, options);
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->out.bytes, "out\n") << result->err.bytes;
      EXPECT_EQ(result->ending, Ending::Exited) << result->describe();
      EXPECT_EQ(result->exit_code, c.exit_code) << result->describe();
    }
  }
}

// A held call's `ps` and `pgrep -f` see nothing of what holds it: the first process of its pid
// namespace carries none of its words, and the real program is still found.
TEST(ChildProcess, AHeldCallsProcessListShowsNoneOfItsWords) {
  if (call_containment() != CallContainment::pid_namespace) GTEST_SKIP() << "bubblewrap cannot start programs here";
  const std::string absent = "kestrune-absent-" + kestrune::testing::run_tag();
  struct Case {
    std::string script;
    std::string out;
    int exit_code;
  };
  const Case cases[] = {
      // bash runs a lone command in its own place, so no shell holding the word is left to find.
      {"exec pgrep -f " + absent, "", 1},
      {"exec ps -o args= -p 1", "kestrune-call\n", 0},
      // The job is found once it has said it runs; neither the shell's own line nor the pattern
      // (its brackets) holds the job's words.
      {"n=$((86400 + 1)); read -r up < <(exec sh -c \"echo up; exec sleep $n\"); job=$!; "
       "test \"$(pgrep -f 'slee[p] 86401')\" = \"$job\" && echo found",
       "found\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    RunOptions options;
    options.end_group = true;
    const auto result = run("/bin/bash", std::vector<std::string>{"-c", c.script}, options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->out.bytes, c.out) << result->err.bytes;
    EXPECT_EQ(result->ending, Ending::Exited);
    EXPECT_EQ(result->exit_code, c.exit_code) << result->err.bytes;
  }
}

TEST(ChildProcess, StandardInput) {
  const std::string big(2 * 1024 * 1024, 'x');
  struct Case {
    std::string script;
    std::optional<std::string> input;
    std::string out;
  };
  const Case cases[] = {
      {"cat", std::nullopt, ""},  // the null device
      {"cat", std::string("line one\nline two"), "line one\nline two"},
      {"cat", std::string(), ""},
      {"cat", big, big},      // larger than a pipe: written while the output is read
      {"exit 0", big, ""},    // a child that never reads must not break the parent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    RunOptions options;
    options.stdin_text = c.input;
    auto result = sh(c.script, options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->succeeded());
    EXPECT_EQ(result->out.bytes, c.out);
  }
}

TEST(ChildProcess, WorkingFolderAndEnvironment) {
  TempFolder folder;
  testing::ScopedEnv env;
  env.set("KESTRUNE_KEPT", "kept").set("KESTRUNE_DROPPED", "dropped");
  RunOptions options;
  options.working_dir = folder.str();
  options.env = {{"KESTRUNE_ADDED", "a b"}, {"KESTRUNE_DROPPED", std::nullopt}, {"KESTRUNE_KEPT", "changed"}};
  auto result = sh(R"(pwd; echo "$KESTRUNE_ADDED|${KESTRUNE_DROPPED-unset}|$KESTRUNE_KEPT")", options);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out.bytes, std::filesystem::canonical(folder.path()).string() + "\na b|unset|changed\n");
}

TEST(ChildProcess, ProgramIsFoundThroughTheChildsPath) {
  TempFolder folder;
  folder.script("kestrune-fake-tool", "echo fake \"$@\"");
  RunOptions options;
  options.env = {{"PATH", folder.str()}};
  auto result = run("kestrune-fake-tool", std::vector<std::string>{"x"}, options);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out.bytes, "fake x\n");
  EXPECT_FALSE(run("kestrune-fake-tool", {}));  // not on this process's PATH
}

TEST(ChildProcess, OnlyStandardDescriptorsAreInherited) {
  const int leaky = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaky, 3);
  auto result = sh("test -e /proc/$$/fd/" + std::to_string(leaky) + " && echo open || echo closed");
  ::close(leaky);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->out.bytes, "closed\n");
}

TEST(ChildProcess, ChildLeadsItsOwnProcessGroup) {
  auto result = sh("echo $$ $(cut -d' ' -f5 /proc/$$/stat)");
  ASSERT_TRUE(result) << result.error();
  const auto space = result->out.bytes.find(' ');
  ASSERT_NE(space, std::string::npos);
  EXPECT_EQ(std::stoi(result->out.bytes.substr(0, space)), std::stoi(result->out.bytes.substr(space + 1)));
  EXPECT_NE(std::stoi(result->out.bytes.substr(space + 1)), ::getpgrp());
}

}  // namespace
}  // namespace kestrune::process
