#include "tool_shell_exec/shell_exec_tool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/descendant_watch.h"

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
  // Without arguments the shell is given the command alone: a final backslash stays one.
  auto alone = ShellExecTool::execute({.command = "printf '[%s]' a\\", .use_shell = true});
  ASSERT_TRUE(alone) << alone.error().display();
  EXPECT_EQ(alone->stdout_text, "[a\\]");
  EXPECT_EQ(alone->command, "printf '[%s]' a\\ ");  // the result's command keeps its blank
  // A glob would be the shell's, not the guard's, reading: refused before anything runs.
  auto globbed = ShellExecTool::execute({.command = "printf [%s] a", .use_shell = true});
  ASSERT_FALSE(globbed);
  EXPECT_EQ(globbed.error().kind, tool_error::ToolErrorKind::InvalidInput);
}

// The line runs under bash, the shell the guard reads it as, not under whatever sh is.
TEST(ShellExecTool, UseShellRunsTheLineUnderBash) {
  auto result = ShellExecTool::execute({.command = "echo $'\\x2e'", .use_shell = true});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->stdout_text, ".\n");  // dash prints $\x2e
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

// A run the caller stopped says so; it claims no time-out.
TEST(ShellExecTool, AStoppedRunAnswersTheStopText) {
  std::stop_source stop;
  stop.request_stop();
  auto result = ShellExecTool::execute({.command = "tail", .args = {"-f", "/dev/null"}, .timeout_ms = 60'000},
                                       stop.get_token());
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->stderr_text, "CANCELLED: Agent stopped by user");
  EXPECT_FALSE(result->timed_out);
  EXPECT_FALSE(result->exit_code);
  EXPECT_EQ(result->signal, 9);
  EXPECT_TRUE(result->stdout_text.empty());
}

// However long python3 takes to start, the answer is the time-out's and the whole group goes:
// the grandchild, once started, comes to this process when its parent dies and must end too.
TEST(ShellExecTool, TimeOutKillsTheWholeGroupAndLeavesNoProcess) {
  // python3 starts a grandchild before sleeping (line breaks are refused, so the program travels
  // with escaped ones); both carry a tag of this process in their command lines.
  const std::string tag = kestrune::testing::run_tag();
  const std::string code = "exec('import os,subprocess,time\\n"
                           "p=subprocess.Popen([\\'sleep\\',\\'" + tag + "\\'])\\n"
                           "time.sleep(60)')";
  kestrune::testing::DescendantWatch watch;
  auto result = ShellExecTool::execute({.command = "python3", .args = {"-c", code}, .timeout_ms = 1500});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_TRUE(result->timed_out);
  EXPECT_FALSE(result->exit_code);
  EXPECT_EQ(result->signal, 9);
  EXPECT_EQ(result->stderr_text, "Command timed out after 1500ms");
  EXPECT_GE(result->duration_ms, 1500u);
  EXPECT_EQ(watch.survivors(std::chrono::seconds(10)), std::vector<pid_t>{}) << "a process outlived the time-out";
  EXPECT_EQ(watch.tagged_survivors(tag, std::chrono::seconds(10)), std::vector<std::string>{});
}

}  // namespace
}  // namespace tool_shell_exec

namespace tool_shell_exec {
namespace {

// Quoted as for a shell, the words reach the program without their quotes: the match is found.
TEST(ShellExecTool, QuotedWordsReachTheProgramUnquoted) {
  const auto folder = std::filesystem::temp_directory_path() / ("quoted-words-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "src");
  std::ofstream(folder / "src" / "routes.txt") << "GET /api/v1/items\n";
  std::ofstream(folder / "src" / "tool.py") << "print(1)\n";
  std::ofstream(folder / "t.txt") << "a\tb\nplain\n";
  struct Case {
    std::string command;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"grep -rn '/api/v1' src", "src/routes.txt:1:GET /api/v1/items\n"},
      {"grep -rn \"/api/v1\" src", "src/routes.txt:1:GET /api/v1/items\n"},
      {"find . -name '*.py'", "./src/tool.py\n"},
      {"find src -name \\*.py", "src/tool.py\n"},
      {"grep -c 'GET /api' src/routes.txt", "1\n"},
      // $'...' and $"..." as bash reads them.
      {"grep -c $'\\t' t.txt", "1\n"},
      {"ls $'t.txt' $\"src\"/tool.py", "src/tool.py\nt.txt\n"},
      {"grep -c $'\\x61\\tb' t.txt", "1\n"},
  };
  for (const auto& c : cases) {
    auto ran = ShellExecTool::execute({.command = c.command, .working_dir = folder.string()});
    ASSERT_TRUE(ran) << c.command << ": " << ran.error().display();
    EXPECT_EQ(ran->stdout_text, c.out) << c.command;
    EXPECT_EQ(ran->exit_code, 0) << c.command;
  }
  auto open = ShellExecTool::execute({.command = "grep -rn '/api/v1 src", .working_dir = folder.string()});
  ASSERT_FALSE(open);
  EXPECT_NE(open.error().message.find("Unterminated quote"), std::string::npos);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tool_shell_exec
