/*
 * Runs the command and code tools with real child processes and compares each answer as one exact
 * text. Three tests call the tool functions directly with a context from in_folder; the last
 * registers the tools in the shared executor and reaches them through dispatch. An answer puts
 * standard output first, then a [stderr] part, a [timed out] mark and an [exit code: ...] part
 * where they apply, while a refusal is a sentence starting with "Error executing".
 */
#include "commands/agent/tools/code_tools.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tools/router.h"

namespace kestrune::commands::agent::tools {
namespace {

namespace fs = std::filesystem;

ExecutorContext in_folder(const fs::path& folder) {
  ExecutorContext context;
  context.sandbox_path = folder.string();
  return context;
}

TEST(AgentCodeTools, CommandOutputAssembly) {
  // realpath prints the resolved folder, so a temporary folder reached through a symlink would not
  // match its row without canonical.
  const auto folder = fs::canonical(fs::temp_directory_path());
  const auto context = in_folder(folder);
  struct Case {
    nlohmann::json arguments;
    std::string answer;
  };
  // The command text is split into words and the args follow: "echo a >" with 1, "b" and null
  // prints "a > b", so '>' is plain text and items that are not strings are dropped. Words after
  // the first count as arguments too, which is why the '|' row is refused for its arguments.
  const std::vector<Case> cases = {
      {{{"command", "echo"}, {"args", {"tool_test_ok"}}}, "tool_test_ok\n"},
      {{{"command", "echo a >"}, {"args", {1, "b", nullptr}}}, "a > b\n"},
      {{{"command", "true"}}, "Error executing command: Permission denied: Command 'true' is not in the allowed list"},
      {{{"command", "realpath"}, {"args", {"."}}}, folder.string() + "\n"},
      {{{"command", "printf"}}, "[stderr]\nprintf: missing operand\nTry 'printf --help' for more information.\n\n"
                                "[exit code: 1]"},
      {{{"command", "touch"}, {"args", {"/dev/null"}}}, "(no output)"},
      {{{"command", "sudo"}}, "Error executing command: Permission denied: Command 'sudo' is blocked for security "
                              "reasons"},
      {{{"command", "echo a | wc"}}, "Error executing command: Permission denied: Arguments contain blocked pattern "
                                     "'|' (potential shell injection)"},
  };
  for (const auto& c : cases) EXPECT_EQ(execute_command_tool(c.arguments, context), c.answer) << c.arguments.dump();
}

TEST(AgentCodeTools, CommandTimeOutShowsTimedOutAndSignal) {
  const auto context = in_folder(fs::temp_directory_path());
  // A fraction or a text is no time-out argument, so the 30 s default applies to this quick run;
  // a time-out of 0 ends the run at once.
  EXPECT_EQ(execute_command_tool({{"command", "echo"}, {"args", {"x"}}, {"timeout_secs", 0.5}}, context), "x\n");
  EXPECT_EQ(execute_command_tool({{"command", "python3"}, {"args", {"-c", "import time\ntime.sleep(9)"}}}, context),
            "Error executing command: Permission denied: Arguments contain blocked pattern '\\n' (potential shell "
            "injection)");
  // The pattern check also covers args given as separate items, not just the command text.
  EXPECT_EQ(execute_command_tool({{"command", "python3"}, {"args", {"-c", "import time; time.sleep(9)"}}}, context),
            "Error executing command: Permission denied: Arguments contain blocked pattern ';' (potential shell "
            "injection)");
  // A single expression without a newline or ';' passes the pattern check, so here it is the
  // time-out that ends the run.
  EXPECT_EQ(execute_command_tool({{"command", "python3"}, {"args", {"-c", "__import__('time').sleep(9)"}},
                                  {"timeout_secs", 0}},
                                 context),
            "[stderr]\nCommand timed out after 0ms\n[timed out]\n[exit code: signal]");
}

TEST(AgentCodeTools, CodeRunsAndErrors) {
  const auto context = in_folder(fs::temp_directory_path());
  // Without a language key the code runs as Python.
  EXPECT_EQ(execute_code_tool({{"code", "print('tool_test_ok')"}}, context), "tool_test_ok\n");
  // Each stream keeps its own final newline and gets one more after it, hence the blank lines
  // before [stderr] and [exit code: 4].
  EXPECT_EQ(execute_code_tool({{"language", "sh"}, {"code", "echo out; echo err >&2; exit 4"}}, context),
            "out\n\n[stderr]\nerr\n\n[exit code: 4]");
  EXPECT_EQ(execute_code_tool({{"language", "ts"}, {"code", "1"}}, context),
            "Error executing code: Unsupported language: ts. Supported: python, javascript/js, "
            "bash/sh, c, cpp/c++, rust, go, zig");
  // A missing code key is no error: the answer is that of a run that printed nothing.
  EXPECT_EQ(execute_code_tool({{"language", "python"}}, context), "(no output)");
  // A program's own high exit status is no signal, and a signal no exit status.
  EXPECT_EQ(execute_code_tool({{"language", "sh"}, {"code", "exit 137"}}, context), "[exit code: 137]");
  // $$ is the shell's own process id, so the shell itself dies by the signal instead of reporting
  // a child's end.
  EXPECT_EQ(execute_code_tool({{"language", "sh"}, {"code", "kill -KILL $$"}}, context), "[exit code: signal]");
}

TEST(AgentCodeTools, RegisteredBranchesAnswerThroughTheRouter) {
  // This must be the first registration of these tools in the process, since a repeat is refused;
  // the dispatch calls below depend on it.
  ASSERT_TRUE(tool_executor().add_tools(kCodeTools));
  EXPECT_FALSE(tool_executor().add_tools(kCodeTools));  // once only
  ToolCallContext context;
  context.sandbox_path = fs::temp_directory_path().string();
  EXPECT_EQ(dispatch("execute_command", {{"command", "echo"}, {"args", {"routed"}}}, context), "routed\n");
  EXPECT_EQ(dispatch("execute_code", {{"language", "bash"}, {"code", "echo routed"}}, context), "routed\n");
}

}  // namespace
}  // namespace kestrune::commands::agent::tools
