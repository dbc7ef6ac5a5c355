#include "tool_shell_exec/shell_exec_tool.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>

namespace tool_shell_exec {
namespace {

TEST(ShellExecTool, RunsTheFirstWordWithTheRestAsArguments) {
  auto result = ShellExecTool::execute({.command = "echo a | wc", .args = {"x"}});
  // "|" is refused before anything runs; the same words without it run as plain arguments.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, tool_error::ToolErrorKind::PermissionDenied);
  auto plain = ShellExecTool::execute({.command = "echo a >", .args = {"b c"}});
  ASSERT_TRUE(plain) << plain.error().display();
  EXPECT_EQ(plain->stdout_text, "a > b c\n");
  EXPECT_EQ(plain->command, "echo a > b c");
  EXPECT_EQ(plain->exit_code, 0);
  EXPECT_FALSE(plain->timed_out);
}

TEST(ShellExecTool, RunsInTheWorkingFolderWithExtraEnvironment) {
  const auto folder = std::filesystem::temp_directory_path();
  auto result = ShellExecTool::execute(
      {.command = "printenv", .args = {"KESTRUNE_TOOL_TEST"}, .env = {{"KESTRUNE_TOOL_TEST", "yes"}},
       .working_dir = folder.string()});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdout_text, "yes\n");
  auto pwd = ShellExecTool::execute({.command = "realpath", .args = {"."}, .working_dir = folder.string()});
  ASSERT_TRUE(pwd);
  EXPECT_EQ(pwd->stdout_text, std::filesystem::canonical(folder).string() + "\n");
}

TEST(ShellExecTool, UseShellRunsTheLineUnderSh) {
  auto result = ShellExecTool::execute({.command = "echo", .args = {"one", "two"}, .use_shell = true});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdout_text, "one two\n");
}

TEST(ShellExecTool, ReportsExitCodesStandardErrorAndCaps) {
  auto missing = ShellExecTool::execute({.command = "ls", .args = {"/no/such/path/here"}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->exit_code, 2);
  EXPECT_NE(missing->stderr_text.find("/no/such/path/here"), std::string::npos);
  auto capped = ShellExecTool::execute({.command = "printf", .args = {"%s", "abcdefgh"}, .max_stdout_bytes = 3});
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->stdout_text, "abc");
  EXPECT_TRUE(capped->stdout_truncated);
  EXPECT_FALSE(capped->stderr_truncated);
  // Megabytes on both streams at once: the rest is read and dropped, the child never stalls.
  auto flood = ShellExecTool::execute(
      {.command = "python3",
       .args = {"-c", "exec('import sys\\nsys.stderr.write(\\'y\\'*200000)\\nsys.stdout.write(\\'x\\'*3000000)')"},
       .max_stdout_bytes = 524288});
  ASSERT_TRUE(flood) << flood.error().display();
  EXPECT_EQ(flood->exit_code, 0);
  EXPECT_EQ(flood->stdout_text.size(), 524288u);
  EXPECT_TRUE(flood->stdout_truncated);
  EXPECT_EQ(flood->stderr_text.size(), 200000u);
  EXPECT_FALSE(flood->stderr_truncated);
}

TEST(ShellExecTool, SpawnFailureIsAnInternalError) {
  auto result = ShellExecTool::execute({.command = "ls", .allowed_commands = {"kestrune-no-such-program"}});
  ASSERT_FALSE(result);
  auto missing = ShellExecTool::execute({.command = "kestrune-no-such-program",
                                         .allowed_commands = {"kestrune-no-such-program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, tool_error::ToolErrorKind::Internal);
  EXPECT_TRUE(missing.error().message.starts_with("Failed to spawn command: ")) << missing.error().message;
}

TEST(ShellExecTool, TimeOutKillsTheWholeGroupAndLeavesNoProcess) {
  const auto marker = std::filesystem::temp_directory_path() / ("shell-timeout-" + std::to_string(::getpid()));
  // python3 starts a grandchild and reports both ids before sleeping (line breaks are refused, so
  // the program travels with escaped ones).
  const std::string code = "exec('import os,subprocess,time\\n"
                           "p=subprocess.Popen([\\'sleep\\',\\'60\\'])\\n"
                           "open(\\'" + marker.string() + "\\',\\'w\\').write(str(os.getpid())+\\' \\'+str(p.pid))\\n"
                           "time.sleep(60)')";
  auto result = ShellExecTool::execute({.command = "python3", .args = {"-c", code}, .timeout_ms = 1500});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_TRUE(result->timed_out);
  EXPECT_FALSE(result->exit_code);
  EXPECT_EQ(result->signal, 9);
  EXPECT_EQ(result->stderr_text, "Command timed out after 1500ms");
  EXPECT_GE(result->duration_ms, 1500u);
  std::ifstream in(marker);
  pid_t child = 0, grandchild = 0;
  ASSERT_TRUE(in >> child >> grandchild);
  EXPECT_EQ(::kill(child, 0), -1);  // reaped
  // The grandchild was killed with the group: wait for its end on a process handle (it is not
  // our child, so no wait() reaps it), bounded so a survivor fails the case instead of hanging it.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0));
  if (handle >= 0) {
    pollfd ended{.fd = handle, .events = POLLIN, .revents = 0};
    EXPECT_EQ(::poll(&ended, 1, 10'000), 1) << "the grandchild outlived the time-out";
    ::close(handle);
  } else {
    EXPECT_EQ(errno, ESRCH);  // already gone
  }
  std::filesystem::remove(marker);
}

}  // namespace
}  // namespace tool_shell_exec
