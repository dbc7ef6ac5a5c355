// execute_command without a sandbox: the shell tool starts the program with the command split as
// bash splits a line (blanks outside quotes; quotes and backslashes taken off, $'...' decoded;
// nothing expanded, "$", globs and braces kept) and its extra arguments one word each. The guard
// judges those very words, each as the literal name it is, and an approval remembers and matches
// them; in a sandbox, where bash reads the line, the guard reads it as bash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/tool_table.h"
#include "commands/permissions/approval_requests.h"
#include "commands/permissions/command_reading.h"
#include "commands/permissions/tool_guards.h"
#include "process/child_process.h"
#include "tool_shell_exec/shell_exec_tool.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Words = std::vector<std::string>;

const bool kToolTableForWords = (app::install_tool_table(), true);

// The words the real tool hands its program: the same call with printf in the program's place.
Words tool_words(const json& arguments) {
  const std::string command = arguments.value("command", "");
  const auto blank = command.find(' ');
  tool_shell_exec::ShellExecInput input;
  input.command = "printf '%s\\0'" + (blank == std::string::npos ? std::string() : command.substr(blank));
  input.args = arguments.value("args", Words{});
  auto ran = tool_shell_exec::ShellExecTool::execute(input);
  if (!ran) return {"refused: " + ran.error().message};
  Words words{command.substr(0, blank)};
  for (std::size_t at = 0; at < ran->stdout_text.size();) {
    const auto end = ran->stdout_text.find('\0', at);
    words.push_back(ran->stdout_text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

class ToolWords : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tool-words-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(project() / "src");
    fs::create_directories(root_ / "O");
    std::ofstream(root_ / "O" / "canary.txt") << "CANARY";
    std::ofstream(project() / "README.md") << "readme";
    std::ofstream(project() / ".env") << "KEY=SECRET";
    std::ofstream(project() / "src" / "a.txt") << "a";
    fs::create_directories(project() / "ab");
    fs::create_directories(project() / "a[b]");
    std::ofstream(project() / "a[b]" / ".env") << "KEY=SECRET";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path project() const { return root_ / "P"; }
  fs::path root_;
};

// Every quoting form bash takes off ($'...' decoded), and the blanks it splits on: after the
// approval of `cat README.md` the words that name .env, a file outside the project or the parent
// folder ask, and the approval of such a call remembers nothing; names that only a shell would
// expand, and white space that is no blank to bash, are the names they spell and run unasked.
TEST_F(ToolWords, AnApprovalCoversTheWordsTheToolRuns) {
  const std::string env = "Asked again: '.env' matches denied pattern '**/.env'.";
  const std::string canary = "Asked again: '../O/canary.txt' names a path outside the project.";
  struct Case {
    json arguments;
    Words words;                        // what the program is started with
    std::optional<std::string> reason;  // nullopt: runs unasked after the approval
  };
  const auto line = [](std::string text) { return json{{"command", std::move(text)}}; };
  const std::vector<Case> cases = {
      {line("cat README.md\t.env"), {"cat", "README.md", ".env"}, env},
      {line("cat '.env'"), {"cat", ".env"}, env},
      {line("cat \".env\""), {"cat", ".env"}, env},
      {line("cat .e'n'\"v\""), {"cat", ".env"}, env},
      {line("cat \\.env"), {"cat", ".env"}, env},
      {line("cat $'\\x2eenv'"), {"cat", ".env"}, env},
      {line("cat $\".env\""), {"cat", ".env"}, env},
      {line("cat $'\\u002e\\u002e/O/canary.txt'"), {"cat", "../O/canary.txt"}, canary},
      {line("cat 'README.md' '../O/canary.txt'"), {"cat", "README.md", "../O/canary.txt"}, canary},
      {line("cat \"..\"/O/canary.txt"), {"cat", "../O/canary.txt"}, canary},
      {line("grep -r CANARY '..'"), {"grep", "-r", "CANARY", ".."}, "Asked again: '..' names a path outside the project."},
      {{{"command", "cat README.md"}, {"args", {".env"}}}, {"cat", "README.md", ".env"}, env},
      {{{"command", "grep -r CANARY"}, {"args", {".."}}}, {"grep", "-r", "CANARY", ".."},
       "Asked again: '..' names a path outside the project."},
      // "~" is still taken for the home folder, which some programs make of it themselves.
      {line("cat ~/.bashrc"), {"cat", "~/.bashrc"}, "Asked again: '~/.bashrc' names a path outside the project."},
      // One word each, inside the project, whatever blanks they hold.
      {line("cat 'README.md ../O/canary.txt '"), {"cat", "README.md ../O/canary.txt "}, std::nullopt},
      {line("cat README.md\\ ../O/canary.txt"), {"cat", "README.md ../O/canary.txt"}, std::nullopt},
      {line("cat \"x .env \""), {"cat", "x .env "}, std::nullopt},
      {line("cat 'src .. '"), {"cat", "src .. "}, std::nullopt},
      {line("cat 'README.md'"), {"cat", "README.md"}, std::nullopt},
      {line("cat README.md #.env"), {"cat", "README.md"}, std::nullopt},
      // White space bash takes for part of a word.
      {line("cat README.md\u00a0.env"), {"cat", "README.md\u00a0.env"}, std::nullopt},
      {line("cat README.md\u3000.env"), {"cat", "README.md\u3000.env"}, std::nullopt},
      {line("cat README.md\v.env"), {"cat", "README.md\v.env"}, std::nullopt},
      {line("cat README.md\u200b.env"), {"cat", "README.md\u200b.env"}, std::nullopt},
      // Names no shell expands here: what they spell, inside the project.
      {line("cat {..,x}/O/canary.txt"), {"cat", "{..,x}/O/canary.txt"}, std::nullopt},
      {line("cat src/*.txt"), {"cat", "src/*.txt"}, std::nullopt},
      {line("cat 'src/*.txt'"), {"cat", "src/*.txt"}, std::nullopt},
      // A glob's characters are the name of what grep walks.
      {line("grep -r KEY a[b]"), {"grep", "-r", "KEY", "a[b]"}, "Asked again: 'a[b]/.env' matches denied pattern '**/.env'."},
      {line("grep -r KEY 'a[b]'"), {"grep", "-r", "KEY", "a[b]"}, "Asked again: 'a[b]/.env' matches denied pattern '**/.env'."},
      {line("cat $x"), {"cat", "$x"}, std::nullopt},
      {{{"command", "cat"}, {"args", {"README.md .env"}}}, {"cat", "README.md .env"}, std::nullopt},
  };
  const std::string where = project().string();
  for (const auto& c : cases) {
    const std::string arguments = c.arguments.dump();
    EXPECT_EQ(tool_words(c.arguments), c.words) << arguments;
    const CallReading reading = read_tool_call("execute_command", arguments);
    ASSERT_FALSE(reading.runs.empty()) << arguments;
    EXPECT_EQ(reading.runs.front().words, c.words) << arguments;
    EXPECT_EQ(command_cover("execute_command", arguments, where).ask_reason, c.reason) << arguments;
    state::PermissionChannel channel;
    apply_approval(channel, "execute_command", json{{"command", "cat README.md"}}.dump(), where,
                   state::PermissionResponse{"r", true, true});
    EXPECT_EQ(call_auto_approved(channel, "execute_command", arguments, where), !c.reason) << arguments;
    // Approved in its turn, a call that asks is not remembered.
    apply_approval(channel, "execute_command", arguments, where, state::PermissionResponse{"r", true, true});
    if (c.reason) { EXPECT_FALSE(call_auto_approved(channel, "execute_command", arguments, where)) << arguments; }
  }
}

// The remembered words are the tool's: an approval of one call covers the same words however the
// command and its extra arguments share them, and no call whose words differ.
TEST_F(ToolWords, ARememberedApprovalMatchesTheSameWords) {
  const std::string where = project().string();
  state::PermissionChannel channel;
  apply_approval(channel, "execute_command", json{{"command", "make test"}}.dump(), where,
                 state::PermissionResponse{"r", true, true});
  const std::vector<std::pair<json, bool>> cases = {
      {{{"command", "make test"}}, true},
      {{{"command", "make"}, {"args", {"test"}}}, true},
      {{{"command", " make\t test\t"}}, true},
      {{{"command", "make 'test'"}}, true},
      {{{"command", "make \"te\"st"}}, true},
      {{{"command", "make\u00a0test"}}, false},
      {{{"command", "make 'test '"}}, false},
      {{{"command", "make"}, {"args", {"test "}}}, false},
      {{{"command", "make test\u00a0install"}}, false},
  };
  for (const auto& [arguments, unasked] : cases)
    EXPECT_EQ(call_auto_approved(channel, "execute_command", arguments.dump(), where), unasked) << arguments.dump();
}

// The block rows and the high-risk mark read the same words: a launcher or an option's text is
// found there, quotes and all; in a sandbox, bash's reading of the line.
TEST_F(ToolWords, TheRowsReadTheToolsWordsOrTheSandboxsLine) {
  const std::string root = "Block: Blocked by security policy: Recursive delete of root filesystem";
  const std::string home = "Block: Blocked by security policy: Recursive delete of home directory";
  const auto verdict = [](const json& arguments, bool sandboxed) {
    const auto v = classify_tool_call("execute_command", arguments.dump(), sandboxed);
    if (std::holds_alternative<Allow>(v)) return std::string("Allow");
    if (std::holds_alternative<Ask>(v)) return std::string("Ask");
    return "Block: " + std::get<Block>(v).reason;
  };
  struct Case {
    json arguments;
    std::string without_sandbox;
    std::string in_sandbox;
  };
  const std::vector<Case> cases = {
      // No blank to bash: one word, no program the tables know.
      {{{"command", "rm\u00a0-rf\u3000/"}}, "Ask", "Allow"},
      {{{"command", "timeout 5 nice rm -r -f /"}}, root, root},
      {{{"command", "git grep"}, {"args", {"-Orm -rf ~", "x"}}}, home, home},
      {{{"command", "find . -exec sh -c"}, {"args", {"rm -rf ~", "+"}}}, home, home},
      {{{"command", "sed -n"}, {"args", {"1e rm -rf ~", "README.md"}}}, home, home},
      // Quoted for bash, the words are bash's: rm is handed /.
      {{{"command", "rm -Rf '/'"}}, root, root},
      {{{"command", "git grep -O'rm -rf ~' x"}}, home, home},
      // $'...' is decoded without a shell too: "$'\u0072m'" is rm.
      {{{"command", "$'\\u0072m' -rf /"}}, root, root},
      // env -S splits its text on vertical tabs, form feeds and carriage returns too, and takes
      // no shell's redirection: the words it runs, wherever the text came from.
      {{{"command", "env -S"}, {"args", {"rm\v-rf\v/"}}}, root, root},
      {{{"command", "env"}, {"args", {"-Srm\f-rf\f~"}}}, home, home},
      {{{"command", "env -S"}, {"args", {"rm -rf > /"}}}, root, root},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verdict(c.arguments, false), c.without_sandbox) << c.arguments.dump();
    EXPECT_EQ(verdict(c.arguments, true), c.in_sandbox) << c.arguments.dump();
  }
  // The mark: an extra argument is one word, handed over as a quoted word is.
  EXPECT_TRUE(command_needs_approval(json{{"command", "echo sudoers"}}.dump()));
  EXPECT_TRUE(command_needs_approval(json{{"command", "xargs"}, {"args", {"rm", "-fr"}}}.dump()));
  EXPECT_FALSE(command_needs_approval(json{{"command", "grep"}, {"args", {"rm -rf /", "notes.md"}}}.dump()));
  EXPECT_TRUE(command_needs_approval(json{{"command", "git \"push\" origin"}}.dump()));
  EXPECT_FALSE(command_needs_approval(json{{"command", "grep 'rm -rf /' notes.md"}}.dump()));
}

// The words a program runs as a command or a shell's text, handed over as the tool's own words:
// the block rows and the high-risk mark reach them as on a line a shell reads.
TEST_F(ToolWords, ProgramsRunningTheirWordsKeepTheRows) {
  const std::string disk = "Blocked by security policy: Raw disk write";
  const std::string home = "Blocked by security policy: Recursive delete of home directory";
  const std::string root = "Blocked by security policy: Recursive delete of root filesystem";
  const std::string format = "Blocked by security policy: Filesystem formatting";
  const std::string marked = "high risk";
  struct Case {
    std::string command;
    Words args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"flock -w 5 /tmp/lock -c", {"dd if=/dev/zero of=/dev/sda"}, disk},
      {"flock -n -c", {"find . -delete", "/tmp/lock"}, marked},
      {"su web -c", {"rm -rf ~"}, home},
      {"runuser -l web -c", {"mkfs.ext4 /dev/sda1"}, format},
      {"script -c", {"find . -delete", "log.txt"}, marked},
      {"xargs sh -c", {"rm -rf ~"}, home},
      {"find . -name x -exec bash -c", {"find . -delete", "+"}, marked},
      {"parallel :::", {"mkfs.ext4 /dev/sda1", "ls"}, format},
      {"env -S", {"rm -rf /"}, root},
      {"sed -n", {"1e rm -rf ~", "README.md"}, home},
      {"sed", {"s/.*/rm -rf ~/e", "README.md"}, home},
      {"git difftool -x", {"rm -rf ~"}, home},
      {"git difftool", {"--extcmd=find . -delete", "HEAD"}, marked},
      {"git grep", {"--open-files-in-pager=rm -rf /", "x"}, root},
      {"git rebase -x", {"find . -delete", "main"}, marked},
      {"gdb -batch -ex", {"shell rm -rf ~", "./a.out"}, home},
      {"gdb -batch -ex", {"run $(rm -rf ~)", "./a.out"}, home},
      {"mytool --then sh -c", {"rm -rf ~"}, home},
      {"env", {"PS4=$(rm -rf ~)", "bash", "-xc", "ls"}, home},
      {"env BASH_ENV=./setup.sh bash -c", {"make test"}, marked},
      {"sudo bash -c", {"ls"}, marked},
  };
  for (const auto& c : cases) {
    const std::string arguments = json{{"command", c.command}, {"args", c.args}}.dump();
    const auto verdict = classify_tool_call("execute_command", arguments, false);
    std::string judged = marked;
    if (const auto* block = std::get_if<Block>(&verdict)) judged = block->reason;
    else EXPECT_TRUE(call_high_risk_reason("execute_command", arguments)) << arguments;
    EXPECT_EQ(judged, c.expected) << arguments;
    const auto cover = command_cover("execute_command", arguments, project().string());
    EXPECT_TRUE(cover.commands.empty()) << arguments;
  }
}

}  // namespace
}  // namespace kestrune::commands::permissions

namespace kestrune::commands::permissions {
namespace {

// env -S's text as env splits it, against the real env: blanks of every kind outside quotes,
// quotes taken off, a shell's operators, redirections and expansions kept as characters, "#"
// ending the text at a word's start; a quote left open or an escape of env's own is asked about.
TEST_F(ToolWords, EnvSplitsItsTextAsEnvDoes) {
  // The program env runs prints its words, one JSON list.
  const std::string lister = "python3 -c 'import sys,json;print(json.dumps(sys.argv[1:]))' ";
  const std::vector<std::string> texts = {
      "a\vb",         "a\fb\rc\nd\te", "a < b",   "a>b 2> c",  "a;b|c&d(e)", "'a b' \"c d\"", "a'b'\"c\"d",
      "'' x",         "x #y z",         "a '#b' c#d", "~ * {a,b} [x]", "\"'\" '\"'",   "a\u00a0b"};
  for (const auto& text : texts) {
    const std::string arguments = json{{"command", "env -S"}, {"args", {lister + text}}}.dump();
    process::RunOptions options;
    options.working_dir = project().string();
    auto ran = process::run("env", std::vector<std::string>{"-S", lister + text}, options);
    ASSERT_TRUE(ran && ran->exit_code == 0) << text;
    const auto printed = json::parse(ran->out.bytes).get<Words>();
    const CallReading reading = read_tool_call("execute_command", arguments);
    ASSERT_FALSE(reading.runs.empty()) << text;
    const auto& run = reading.runs.front();
    ASSERT_GE(run.words.size(), 3U) << text;
    EXPECT_EQ(Words(run.words.begin() + 3, run.words.end()), printed) << text;
    EXPECT_TRUE(run.unreadable_words.empty()) << text;
  }
  for (const std::string text : {"'a b", "a\\_b", "${X}"}) {
    const CallReading reading = read_tool_call("execute_command", json{{"command", "env -S"}, {"args", {"cat " + text}}}.dump());
    ASSERT_FALSE(reading.runs.empty()) << text;
    EXPECT_FALSE(reading.runs.front().unreadable_words.empty()) << text;
  }
}

}  // namespace
}  // namespace kestrune::commands::permissions
