#include "tool_shell_exec/shell_exec_tool.h"

#include <gtest/gtest.h>
#include <signal.h>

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
}

TEST(ShellExecTool, SpawnFailureIsExecutionFailed) {
  auto result = ShellExecTool::execute({.command = "ls", .allowed_commands = {"kestrune-no-such-program"}});
  ASSERT_FALSE(result);
  auto missing = ShellExecTool::execute({.command = "kestrune-no-such-program",
                                         .allowed_commands = {"kestrune-no-such-program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, tool_error::ToolErrorKind::ExecutionFailed);
  EXPECT_TRUE(missing.error().message.starts_with("Failed to spawn process: ")) << missing.error().message;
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
  std::ifstream in(marker);
  pid_t child = 0, grandchild = 0;
  ASSERT_TRUE(in >> child >> grandchild);
  EXPECT_EQ(::kill(child, 0), -1);  // reaped
  // The grandchild was killed with the group; once reparented it may linger only as a zombie.
  std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
  std::string pid_text, name, state;
  if (stat >> pid_text >> name >> state) EXPECT_EQ(state, "Z");
  std::filesystem::remove(marker);
}

}  // namespace
}  // namespace tool_shell_exec
