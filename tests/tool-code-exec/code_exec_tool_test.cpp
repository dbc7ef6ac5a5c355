#include "tool_code_exec/code_exec_tool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/descendant_watch.h"

namespace tool_code_exec {
namespace {

namespace fs = std::filesystem;

// A temporary folder of the case's own (TMPDIR), so what the runs leave there is theirs alone.
class PrivateTemp {
 public:
  PrivateTemp() {
    path_ = fs::temp_directory_path() / ("code-exec-test-" + std::to_string(::getpid()));
    fs::create_directories(path_);
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~PrivateTemp() {
    ::unsetenv("TMPDIR");
    fs::remove_all(path_);
  }
  bool empty() const { return fs::is_empty(path_); }

 private:
  fs::path path_;
};

struct RunCase {
  std::string language;
  std::string code;
  std::string stdout_text;
};

TEST(CodeExecTool, RunsEveryInstalledLanguage) {
  const std::vector<RunCase> cases = {
      {"python", "print(1)", "1\n"},
      {"js", "console.log(2)", "2\n"},
      {"bash", "echo $((1+2))", "3\n"},
      {"sh", "echo four", "four\n"},
      {"c", "#include <stdio.h>\nint main(void){puts(\"five\");return 0;}", "five\n"},
      {"cpp", "#include <iostream>\nint main(){std::cout<<\"six\\n\";}", "six\n"},
      {"rust", "fn main(){println!(\"seven\");}", "seven\n"},
      {"go", "package main\nimport \"fmt\"\nfunc main(){fmt.Println(\"eight\")}", "eight\n"},
  };
  PrivateTemp temp;
  for (const auto& c : cases) {
    auto result = CodeExecTool::execute({.language = c.language, .code = c.code, .timeout_ms = 120'000});
    ASSERT_TRUE(result) << c.language << ": " << result.error().display();
    EXPECT_EQ(result->stdout_text, c.stdout_text) << c.language << " stderr: " << result->stderr_text;
    EXPECT_EQ(result->exit_code, 0) << c.language;
    EXPECT_TRUE(result->success) << c.language;
  }
  EXPECT_TRUE(temp.empty());  // sources and programs went with their folders
}

TEST(CodeExecTool, ReportsProfileAndLanguageNames) {
  auto result = CodeExecTool::execute({.language = "C++", .code = "int main(){return 3;}"});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->language, "c++");
  EXPECT_EQ(result->sandbox_level, "compiler");
  EXPECT_EQ(result->exit_code, 3);
  EXPECT_FALSE(result->success);
}

TEST(CodeExecTool, WorkingFolderAndStandardInput) {
  const auto folder = fs::canonical(fs::temp_directory_path());
  auto result = CodeExecTool::execute({.language = "python",
                                       .code = "import os,sys\nprint(os.getcwd(), sys.stdin.read())",
                                       .working_dir = folder.string(),
                                       .stdin_text = "fed"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stdout_text, folder.string() + " fed\n");
}

TEST(CodeExecTool, FailedBuildRunsNothingAndLeavesNoFiles) {
  PrivateTemp temp;
  auto result = CodeExecTool::execute({.language = "rust", .code = "fn main( {"});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_TRUE(result->stderr_text.starts_with("Compilation failed:\n")) << result->stderr_text;
  EXPECT_FALSE(result->success);
  EXPECT_FALSE(result->timed_out);
  EXPECT_TRUE(temp.empty());
}

// However long the interpreter takes to start, the answer is the time-out's and nothing of the
// run is left: the program's id, when it got as far as writing it, names a process that is gone.
TEST(CodeExecTool, TimeOutAnswersAndLeavesNoProcess) {
  const auto marker = fs::temp_directory_path() / ("code-timeout-" + std::to_string(::getpid()));
  fs::remove(marker);
  kestrune::testing::DescendantWatch watch;
  auto result = CodeExecTool::execute({.language = "python",
                                       .code = "import os,time\nopen('" + marker.string() +
                                               "','w').write(str(os.getpid()))\ntime.sleep(60)",
                                       .timeout_ms = 1000});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timed_out);
  EXPECT_EQ(result->stderr_text, "Process timed out after 1000ms");
  EXPECT_EQ(result->stdout_text, "");
  EXPECT_FALSE(result->exit_code);
  EXPECT_EQ(watch.survivors(std::chrono::seconds(10)), std::vector<pid_t>{});
  std::ifstream in(marker);
  if (pid_t pid = 0; in >> pid) { EXPECT_EQ(::kill(pid, 0), -1); }
  fs::remove(marker);
}

TEST(CodeExecTool, BuildTimeOutIsACompilationFailure) {
  // The compiler gets half of the time-out; a 2 ms build cannot finish.
  auto result = CodeExecTool::execute({.language = "c", .code = "int main(void){return 0;}", .timeout_ms = 4});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->stderr_text, "Compilation failed:\nProcess timed out after 2ms");
  EXPECT_FALSE(result->timed_out);
  EXPECT_FALSE(result->success);
}

// A compiler cut short leaves its temporaries behind (gcc's cc*.s when killed): they land in the
// call's own folder, which goes with the call, not in the user's temporary folder.
TEST(CodeExecTool, ACompilersTemporariesGoWithTheCallsFolder) {
  const auto users = fs::temp_directory_path() / ("code-users-tmp-" + std::to_string(::getpid()));
  fs::create_directories(users);
  const auto script = users.parent_path() / ("fake-gcc-" + std::to_string(::getpid()));
  std::ofstream(script) << "#!/bin/sh\n: > \"${TMPDIR:-/tmp}/ccLeft.s\"\necho broken >&2\nexit 1\n";
  fs::permissions(script, fs::perms::owner_all);
  const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", users.c_str(), 1);
  ::setenv("TOOL_GCC_PATH", script.c_str(), 1);
  auto result = CodeExecTool::execute({.language = "c", .code = "int main(void){return 0;}"});
  ::unsetenv("TOOL_GCC_PATH");
  if (saved.empty()) ::unsetenv("TMPDIR"); else ::setenv("TMPDIR", saved.c_str(), 1);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->stderr_text, "Compilation failed:\nbroken\n");
  EXPECT_TRUE(fs::is_empty(users));
  fs::remove_all(users);
  fs::remove(script);
}

TEST(CodeExecTool, SignalEndsWithoutExitCodeAndInvalidUtf8IsReplaced) {
  auto killed = CodeExecTool::execute({.language = "sh", .code = "kill -9 $$"});
  ASSERT_TRUE(killed);
  EXPECT_FALSE(killed->exit_code);
  EXPECT_FALSE(killed->success);
  auto bytes = CodeExecTool::execute({.language = "bash", .code = "printf 'a\\377b'"});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->stdout_text, "a\xEF\xBF\xBD" "b");
}

TEST(CodeExecTool, LongCodeTravelsThroughAFile) {
  std::string code = "x = 0\n";
  while (code.size() <= 300 * 1024) code += "x += 1\n";
  code += "print(x)\n";
  auto result = CodeExecTool::execute({.language = "python", .code = code, .timeout_ms = 60'000});
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_TRUE(result->success) << result->stderr_text;
  EXPECT_FALSE(result->stdout_text.empty());
}

TEST(CodeExecTool, ZigRunsThroughItsToolVariable) {
  const auto script = fs::temp_directory_path() / ("fake-zig-" + std::to_string(::getpid()));
  std::ofstream(script) << "#!/bin/sh\necho \"$1 ${2##*.}\"\ncat \"$2\"\n";
  fs::permissions(script, fs::perms::owner_all);
  ::setenv("TOOL_ZIG_PATH", script.c_str(), 1);
  auto result = CodeExecTool::execute({.language = "zig", .code = "const x = 1;"});
  ::unsetenv("TOOL_ZIG_PATH");
  fs::remove(script);
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_EQ(result->stdout_text, "run zig\nconst x = 1;");
  EXPECT_EQ(result->sandbox_level, "compiler");
}

TEST(CodeExecTool, MissingToolIsASpawnFailure) {
  ::setenv("TOOL_ZIG_PATH", "/nonexistent/zig", 1);
  const char* saved = std::getenv("PATH");
  const std::string path = saved ? saved : "";
  ::setenv("PATH", "/nonexistent", 1);
  auto result = CodeExecTool::execute({.language = "zig", .code = "x"});
  ::setenv("PATH", path.c_str(), 1);
  ::unsetenv("TOOL_ZIG_PATH");
  if (fs::exists("/usr/bin/zig") || fs::exists("/usr/local/bin/zig")) GTEST_SKIP() << "a real zig is installed";
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, tool_error::ToolErrorKind::ExecutionFailed);
  EXPECT_TRUE(result.error().message.starts_with("Failed to spawn process: ")) << result.error().message;
}

}  // namespace
}  // namespace tool_code_exec
