#include "process/child_process.h"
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
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::process {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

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

// The children of this process, from each of its threads' list.
std::vector<pid_t> own_children() {
  std::vector<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream listed(task.path() / "children");
    for (pid_t pid = 0; listed >> pid;) children.push_back(pid);
  }
  return children;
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

TEST(ChildProcess, ProgramThatCannotStartIsAnError) {
  TempFolder folder;
  folder.write("not-executable", "#!/bin/sh\n");
  struct Case {
    std::string program;
    std::optional<std::string> working_dir;
    std::string error;
  };
  const Case cases[] = {
      {"kestrune-no-such-program", std::nullopt, "No such file or directory"},
      {"/nonexistent/program", std::nullopt, "No such file or directory"},
      {(folder.path() / "not-executable").string(), std::nullopt, "Permission denied"},
      {"/bin/true", folder.str() + "/missing-folder", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    RunOptions options;
    options.working_dir = c.working_dir;
    auto result = run(c.program, {}, options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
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
// leader that failed or was killed; the leader's own ending is reported as it was.
TEST(ChildProcess, EndingTheGroupLeavesNothingOfTheRunBehind) {
  struct Case {
    std::string script;
    Ending ending;
    int exit_code;
  };
  const std::string tag = kestrune::testing::run_tag();
  const std::string job = "sleep " + tag;
  const Case cases[] = {
      {job + " >/dev/null 2>&1 &", Ending::Exited, 0},
      {job + " &", Ending::Exited, 0},  // the job holds the output open
      {"(trap '' HUP TERM INT; exec " + job + ") >/dev/null 2>&1 &", Ending::Exited, 0},
      {"(" + job + " & " + job + " & wait) >/dev/null 2>&1 &", Ending::Exited, 0},
      {job + " >/dev/null 2>&1 & exit 3", Ending::Exited, 3},
      {job + " >/dev/null 2>&1 & kill -KILL $$", Ending::Signalled, -1},
      {"nohup " + job + " >/dev/null 2>&1 &", Ending::Exited, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    testing::DescendantWatch watch;
    RunOptions options;
    options.end_group = true;
    auto result = sh(c.script, options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->ending, c.ending);
    EXPECT_EQ(result->exit_code, c.exit_code);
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
