// What one approval lets through afterwards: tools that run commands or code are trusted per
// command as the user saw it, every other tool by its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "base/shell_quoting.h"
#include "commands/permissions/approval_requests.h"
#include "support/printed_words.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::permissions {
namespace {

using state::PermissionMode;

struct Call {
  std::string tool;
  std::string arguments;
};

std::string command(std::string_view line) { return nlohmann::json({{"command", line}}).dump(); }

void approve(state::PermissionChannel& channel, const Call& call, bool remember = false,
             std::string_view project = {}) {
  apply_approval(channel, call.tool, call.arguments, project, state::PermissionResponse{"r", true, remember});
}

bool runs_unasked(const state::PermissionChannel& channel, const Call& call, std::string_view project = {}) {
  return call_auto_approved(channel, call.tool, call.arguments, project);
}

TEST(ApprovalTrust, RemembersTheProgramsTheUserSaw) {
  state::PermissionChannel channel;  // trust_session
  approve(channel, {"execute_command", command("ls -la")});
  approve(channel, {"execute_command", command("rm -rf build")});  // high risk: not remembered
  approve(channel, {"execute_command", command("sudo make install")});
  approve(channel, {"execute_command", R"j({"command":"git","args":["status"]})j"});
  approve(channel, {"execute_code", R"j({"language":"python","code":"print(1)"})j"});
  approve(channel, {"write_file", R"j({"path":"a.txt"})j"});
  approve(channel, {"execute_command", command("rm -rf /")});  // refused by the guard: nothing to remember
  approve(channel, {"create_build_script", R"j({"platform":"linux"})j"});
  approve(channel, {"execute_command", "not json"});
  channel.trust_tool("execute_command");  // a whole command tool is never trusted

  const std::vector<std::pair<Call, bool>> cases = {
      {{"execute_command", command("ls")}, true},
      {{"execute_command", command("env LC_ALL=C ls")}, false},  // another command than the approved ls
      {{"execute_command", command("rm -rf build")}, false},
      {{"execute_command", command("rm -r -f build")}, false},
      {{"execute_command", command("rm notes.txt")}, false},
      {{"execute_command", command("make install")}, false},
      {{"execute_command", command("sudo ls")}, false},
      {{"execute_command", command("ls; touch x")}, false},
      {{"execute_command", command("")}, false},
      {{"execute_command", command("rm -rf /")}, false},
      {{"verify_build_or_test", command("ls")}, false},  // approvals do not cross tools
      {{"execute_code", R"j({"language":"python","code":"print(1)"})j"}, true},
      {{"execute_code", R"j({"language":"python","code":"import shutil"})j"}, false},  // other code
      {{"execute_code", R"j({"language":"python","code":"import os; os.system('rm -rf x')"})j"}, false},
      {{"execute_code", R"j({"language":"javascript","code":"1"})j"}, false},
      {{"execute_code", R"j({"language":"bash","code":"ls"})j"}, false},
      {{"create_build_script", R"j({"platform":"linux"})j"}, true},
      {{"create_build_script", R"j({"platform":"macos"})j"}, false},
      {{"write_file", R"j({"path":"b.txt"})j"}, true},
      {{"edit_file", R"j({"path":"b.txt"})j"}, false},
  };
  for (const auto& [call, auto_approved] : cases)
    EXPECT_EQ(runs_unasked(channel, call), auto_approved) << call.tool << " " << call.arguments;
  EXPECT_EQ(channel.trusted_tools(), std::vector<std::string>{"write_file"});

  channel.clear_trusted();
  EXPECT_FALSE(runs_unasked(channel, {"execute_command", command("ls")}));

  // A line a shell reads: every command of it by itself.
  state::PermissionChannel lines;
  for (const char* approved : {"ls -la", "git status"}) approve(lines, {"verify_build_or_test", command(approved)});
  const std::vector<std::pair<std::string, bool>> line_cases = {
      {"ls src && git status -s", true},
      {"ls src && git log", false},  // git status was approved, not git log
      {"ls | sh", false},
      {"ls $(python3 -c 'import os')", false},
      {"ls; touch x", false},
  };
  for (const auto& [line, auto_approved] : line_cases)
    EXPECT_EQ(runs_unasked(lines, {"verify_build_or_test", command(line)}), auto_approved) << line;
}

TEST(ApprovalTrust, FollowsTheMode) {
  const Call ls{"execute_command", command("ls")};
  const Call risky{"execute_command", command("rm -rf build")};
  state::PermissionChannel channel;
  channel.set_mode(PermissionMode::standard);
  approve(channel, ls, true);
  EXPECT_FALSE(runs_unasked(channel, ls));
  channel.set_mode(PermissionMode::trust_session);
  EXPECT_TRUE(runs_unasked(channel, ls));  // remembered on request
  apply_approval(channel, "execute_command", command("cat x"), "", state::PermissionResponse{"r", false, true});
  EXPECT_FALSE(runs_unasked(channel, {"execute_command", command("cat x")}));  // a denial trusts nothing
  // The tool-wide form of the answer never trusts a tool that runs commands.
  apply_approval(channel, "execute_command", state::PermissionResponse{"r", true, true});
  EXPECT_FALSE(runs_unasked(channel, risky));
  EXPECT_FALSE(channel.auto_approved("execute_command"));
  channel.set_mode(PermissionMode::skip_all);
  EXPECT_TRUE(runs_unasked(channel, risky));
}

// One approval covers the command the user saw: a later call of the same program with other
// words asks again, and so does one that leaves the project, writes a file or is high risk.
TEST(ApprovalTrust, CoversTheCommandTheUserSaw) {
  const auto root = std::filesystem::temp_directory_path() / ("approval-trust-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "P" / "src");
  std::filesystem::create_directories(root / "O");
  std::ofstream(root / "O" / "canary.txt") << "canary";
  std::filesystem::create_symlink(root / "O", root / "P" / "out");
  const std::string project = (root / "P").string();

  struct Case {
    Call approved;
    Call later;
    bool runs_unasked;
  };
  const Call find_name{"execute_command", command("find . -name x")};
  const std::vector<Case> cases = {
      {find_name, find_name, true},
      {find_name, {"execute_command", command("find src -delete")}, false},
      {find_name, {"execute_command", command("find . -name y")}, false},
      {find_name, {"execute_command", command("find . -name x -exec rm {} +")}, false},
      {{"execute_command", command("cat notes.md")}, {"execute_command", command("cat src/a.txt")}, true},
      {{"execute_command", command("cat notes.md")}, {"execute_command", command("cat ../O/canary.txt")}, false},
      {{"execute_command", command("cat notes.md")}, {"execute_command", command("cat out/canary.txt")}, false},
      {{"execute_command", command("cat notes.md")}, {"execute_command", command("cat ~/.bashrc")}, false},
      {{"execute_command", command("git status")}, {"execute_command", command("git status --short")}, true},
      {{"execute_command", command("git status")}, {"execute_command", command("git clean -fdx")}, false},
      {{"execute_command", command("git diff")}, {"execute_command", command("git diff --output=x")}, false},
      {{"verify_build_or_test", command("ls")}, {"verify_build_or_test", command("ls src")}, true},
      {{"verify_build_or_test", command("ls")}, {"verify_build_or_test", command("ls > ~/.bashrc")}, false},
      {{"verify_build_or_test", command("ls")}, {"verify_build_or_test", command("ls > out.txt")}, false},
      {{"verify_build_or_test", command("ls")}, {"verify_build_or_test", command("make -f /dev/stdin <<< 'x:'")}, false},
      {{"execute_command", command("make test")}, {"execute_command", command("make test")}, true},
      {{"execute_command", command("cat notes.md")}, {"execute_command", command("xargs -a list.txt cat")}, false},
      {{"execute_command", command("make test")}, {"execute_command", command("make install")}, false},
      {{"verify_build_or_test", command("ls > out.txt")}, {"verify_build_or_test", command("ls > out.txt")}, false},
      {{"execute_command", command("rm -r build")}, {"execute_command", command("rm -r build")}, false},
      {{"execute_command", command("echo a | wc -l")}, {"execute_command", command("wc -l")}, false},
  };
  for (const auto& c : cases) {
    state::PermissionChannel channel;
    approve(channel, c.approved, false, project);
    EXPECT_EQ(runs_unasked(channel, c.later, project), c.runs_unasked)
        << c.approved.arguments << " then " << c.later.arguments;
  }
  std::filesystem::remove_all(root);
}

// A remembered command is the whole command the user saw: the assignments and launchers (with
// their options) in front of the program, the program as written, its words and redirections.
TEST(ApprovalTrust, AssignmentsAndLaunchersArePartOfTheCommand) {
  struct Case {
    Call approved;
    Call later;
    bool runs_unasked;
  };
  const auto run = [](std::string_view line) { return Call{"execute_command", command(line)}; };
  const auto verify = [](std::string_view line) { return Call{"verify_build_or_test", command(line)}; };
  const auto bash = [](std::string_view code) {
    return Call{"execute_code", nlohmann::json({{"language", "bash"}, {"code", code}}).dump()};
  };
  const std::vector<Case> cases = {
      // Variables that make the approved program run something else.
      {run("git status"),
       run("env GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0='touch O/pwned' git status"), false},
      {run("git status"), run("GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.pager GIT_CONFIG_VALUE_0=id git status"), false},
      {run("git log"), run("GIT_DIR=../O/.git git log"), false},
      {run("ls"), run("LD_PRELOAD=./x.so ls"), false},
      {run("python3 test.py"), run("PYTHONPATH=evil python3 test.py"), false},
      {run("node app.js"), run("NODE_OPTIONS=--require=./x.js node app.js"), false},
      {run("node app.js"), run("env NODE_OPTIONS=--require=./x.js node app.js"), false},
      {verify("make test"), verify("MAKEFLAGS=--eval=x make test"), false},
      // An assignment of its own changes what the next command sees when the variable is exported.
      {run("ls"), run("PATH=.:$PATH; ls"), false},
      {run("git status"), run("HOME=.; git status"), false},
      {verify("make test"), verify("HOME=. && make test"), false},
      // HOME set to the project names settings files the agent may write: asked every time.
      {run("HOME=.; git status"), run("HOME=.; git status"), false},
      {verify("npm test"), verify("NODE_OPTIONS=--require=./x.js npm test"), false},
      {bash("ls"), bash("LD_PRELOAD=./x.so ls"), false},
      // Launchers and their options.
      {run("ls"), run("nice -n 5 ls"), false},
      {run("ls"), run("timeout 5 ls"), false},
      {run("ls"), run("stdbuf -oL ls"), false},
      {run("ls"), run("env -i ls"), false},
      {run("ls"), run("env -u HOME ls"), false},
      {run("ls"), run("nohup ls"), false},
      {run("ls"), run("command ls"), false},
      {run("ls"), run("exec ls"), false},
      {run("ls"), run("setsid ls"), false},
      {run("ls"), run("xargs -a list.txt ls"), false},
      {run("ls"), run("bash -c ls"), false},
      {run("ls"), run("eval ls"), false},
      {run("git status"), run("BASH_ENV=./x.sh bash -c 'git status'"), false},
      {run("make test"), run("env -S 'make test'"), false},
      {verify("make test"), verify("nice -n 19 make test"), false},
      {verify("make test"), verify("timeout 60 make test"), false},
      // The program as written: the project's own "./git" is not git.
      {run("git status"), run("./git status"), false},
      {run("cat notes.md"), run("./cat notes.md"), false},
      // The same command with the same things in front runs unasked; any change asks.
      {run("timeout 5 make test"), run("timeout 5 make test"), true},
      {run("timeout 5 make test"), run("timeout 50 make test"), false},
      {run("timeout 5 make test"), run("timeout -s KILL 5 make test"), false},
      {run("nice -n 5 make test"), run("nice -n 10 make test"), false},
      {run("LC_ALL=C make test"), run("LC_ALL=C make test"), true},
      {run("LC_ALL=C make test"), run("LC_ALL=POSIX make test"), false},
      {run("LC_ALL=C make test"), run("make test"), false},
      {run("LC_ALL=C make test"), run("LC_ALL=C LANG=C make test"), false},
      {run("LC_ALL=C ls"), run("LC_ALL=C ls src"), true},  // a reader keeps its arguments open
      {run("LC_ALL=C ls"), run("ls src"), false},
      {verify("CI=1 npm test"), verify("CI=1 npm test"), true},
      {verify("CI=1 npm test"), verify("CI=1 npm test -- --watch"), false},
      // A shell's redirections belong to the commands of its text.
      {run("bash -c 'make test'"), run("bash -c 'make test'"), true},
      {run("bash -c 'make test'"), run("bash -c 'make test' > out.txt"), false},
      {run("bash -c 'make test'"), run("bash -c 'make test' < input.txt"), false},
      {run("make test"), run("make test < input.txt"), false},
  };
  for (const auto& c : cases) {
    state::PermissionChannel channel;
    approve(channel, c.approved);
    EXPECT_EQ(runs_unasked(channel, c.later), c.runs_unasked) << c.approved.arguments << " then " << c.later.arguments;
  }
}

// git's settings given through the environment on the line, with the count or without it while a
// harmless pair of the user's own leaves the count set (git then reads the line's key and value in
// its place): each is asked every time, as `git -c` is, is never offered to be remembered, and no
// earlier approval covers it, neither of `git status` for any arguments nor of the line itself.
TEST(ApprovalTrust, GitSettingsThroughTheEnvironmentAreAskedEveryTime) {
  testing::ScopedEnv env;
  env.set("GIT_CONFIG_COUNT", "1").set("GIT_CONFIG_KEY_0", "user.name").set("GIT_CONFIG_VALUE_0", "Tess");
  const testing::TempFolder project;
  const std::string monitor = "GIT_CONFIG_KEY_0=core.fsmonitor GIT_CONFIG_VALUE_0='touch pwned'";
  struct Row {
    std::string line;
    bool tool_words = true;  // execute_command starts it as well as a shell would read it
  };
  const std::vector<Row> rows = {
      {"env " + monitor + " git status"},
      {"env GIT_CONFIG_COUNT=1 " + monitor + " git status"},
      {monitor + " git status"},
      {"env -i PATH=/usr/bin " + monitor + " git status"},
      {"GIT_CONFIG_VALUE_0='touch pwned' git status"},
      {"GIT_CONFIG_KEY_0=user.email GIT_CONFIG_VALUE_0=t@example.com git status"},
      // Only a shell reads these as two commands.
      {monitor + "; git status", false},
      {"export " + monitor + "; git status", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    for (const char* tool : {"verify_build_or_test", "execute_command"}) {
      if (std::string_view(tool) == "execute_command" && !row.tool_words) continue;
      const Call call{tool, command(row.line)};
      const CommandCover cover = command_cover(tool, call.arguments, project.str());
      EXPECT_TRUE(cover.high_risk) << tool;
      EXPECT_TRUE(cover.ask_reason.value_or("").starts_with("Asked every time: git ")) << cover.ask_reason.value_or("");
      EXPECT_EQ(cover.commands.size(), 0U);
      state::PermissionChannel channel;
      approve(channel, {tool, command("git status")}, true, project.str());
      EXPECT_TRUE(runs_unasked(channel, {tool, command("git status --short")}, project.str()));
      approve(channel, call, true, project.str());
      EXPECT_FALSE(runs_unasked(channel, call, project.str())) << tool;
    }
  }
}

// A command let through as a read keeps the file tools' rules for every word that names a file:
// option values, the shell's brace and glob expansions, links (also those a walk follows), and
// the protected names read_file refuses. The lines are a shell's (verify_build_or_test's).
TEST(ApprovalTrust, ShellReadersKeepTheFileRules) {
  const auto root = std::filesystem::temp_directory_path() / ("approval-readers-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "P" / "src");
  std::filesystem::create_directories(root / "P" / "linked");
  std::filesystem::create_directories(root / "O");
  std::ofstream(root / "O" / "canary.txt") << "CANARY";
  std::ofstream(root / "P" / "notes.md") << "notes";
  std::ofstream(root / "P" / "src" / "a.txt") << "a";
  std::ofstream(root / "P" / ".env") << "KEY=SECRET";
  std::ofstream(root / "P" / "list.txt") << "../O/canary.txt\n";
  std::filesystem::create_symlink(root / "P" / ".env", root / "P" / "src" / "settings.txt");
  std::filesystem::create_symlink(root / "O", root / "P" / "linked" / "out");
  std::filesystem::create_directory_symlink(root / "P" / "linked", root / "P" / "linked" / "via");
  // A folder whose name is a glob of another's.
  std::filesystem::create_directories(root / "P" / "ab");
  std::filesystem::create_directories(root / "P" / "a[b]");
  std::ofstream(root / "P" / "a[b]" / ".env") << "KEY=SECRET";
  const std::string project = (root / "P").string();

  struct Case {
    std::string approved;
    std::string later;
    bool runs_unasked;
  };
  const std::vector<Case> cases = {
      // Quoted, a glob's characters are the folder's name: that folder is walked.
      {"grep -r x src", "grep -r KEY 'a[b]'", false},
      {"grep -r x src", "grep -r KEY ab", true},
      // Option values.
      {"ls", "xargs -a ../O/canary.txt ls", false},
      {"grep x notes.md", "grep --exclude-from=../O/canary.txt x notes.md", false},
      {"grep x notes.md", "grep -f../O/canary.txt notes.md", false},
      {"grep x notes.md", "grep -f list.txt notes.md", true},
      {"wc -l notes.md", "wc --files0-from=list.txt", false},
      {"wc -l notes.md", "wc --files0=list.txt", false},
      // The shell's expansions.
      {"cat notes.md", "cat {..,x}/O/canary.txt", false},
      {"cat notes.md", "cat {src,x}/a.txt", true},
      {"cat notes.md", "cat {.,..}{,/O/canary.txt}", false},
      {"cat notes.md", "cat .*/O/canary.txt", false},
      {"cat notes.md", "cat */out/canary.txt", false},
      {"cat notes.md", "cat src/*.txt", false},  // src/settings.txt leads to .env
      {"cat notes.md", "cat src/[a]*.txt", true},
      {"cat notes.md", "cat {1..100000}.txt", false},  // more names than the guard reads one by one
      {"cat notes.md", "cat '{..,x}' notes.md", true},  // quoted: no expansion
      // Links, also those a walk follows.
      {"cat notes.md", "cat linked/out/canary.txt", false},
      {"grep -r x src", "grep -R CANARY .", false},
      {"grep -r x src", "grep -R CANARY linked", false},
      {"grep -r x src", "grep --dereference-recursive CANARY linked", false},
      {"grep -r x src", "grep -r CANARY linked", true},  // -r follows no link it meets
      {"ls", "ls -R linked", true},
      {"ls", "ls -RL linked", false},
      {"du src", "du -L linked", false},
      {"du src", "du linked", true},
      // The protected names.
      {"cat notes.md", "cat .env", false},
      {"cat notes.md", "cat src/../.env", false},
      {"cat notes.md", "cat src/settings.txt", false},
      {"head -n 1 notes.md", "head -n 1 .env.local", false},
      {"tail notes.md", "tail server.key", false},
      {"cat notes.md", "cat < .env", false},
      {"grep -r x src", "grep -r KEY .", false},  // the walk reads .env
      {"grep -r x src", "grep -rl KEY src", true},    // src/settings.txt is a link -r does not follow
      {"grep -r x src", "grep -Rl KEY src", false},   // -R follows it to .env
      // grep takes a long option's beginning, and an action's ("--recu", "-d rec").
      {"grep -r x src", "grep --recu KEY .", false},
      {"grep -r x src", "grep --deref -l KEY src", false},
      {"grep -r x src", "grep -d rec KEY .", false},
      {"grep -r x src", "grep --dir=rec KEY .", false},
      {"grep -r x src", "grep --after 1 KEY notes.md", true},
      {"ls", "ls --recu --dereference linked", false},
      // cd without a folder goes home, "cd -" to the $OLDPWD the shell inherits.
      {"cd && cat notes.md", "cd && cat .bashrc", false},
      {"cd -P && cat notes.md", "cd -P && cat .bashrc", false},
      {"cd - && cat notes.md", "cd - && cat .bashrc", false},
      // Each command is judged in every folder a cd before it may have led to, through links too.
      {"cd linked; cat notes.md", "cd linked; cat out/canary.txt", false},
      {"cd linked && cat notes.md", "cd linked && cat out/canary.txt", false},
      {"cd linked/via && cat notes.md", "cd linked/via && cat out/canary.txt", false},
      {"cd -P linked/via; cat notes.md", "cd -P linked/via; cat out/canary.txt", false},
      {"pushd linked; cat notes.md", "pushd linked; cat out/canary.txt", false},
      {"cd linked; cat notes.md", "cd linked; cat notes.md", true},
      {"cd linked/via && ls", "cd linked/via && ls", true},
      {"cd src; cat a.txt", "cd src; cat a.txt", true},
      {"cat notes.md", "cat src/a.txt", true},
      // A folder not there yet that a plain cd names: the rest of an "&&" line is judged from it,
      // as it will be once an earlier command made it.
      {"mkdir -p made && cd made && cmake ..", "mkdir -p made && cd made && cmake ..", true},
      {"cd made && cmake ..", "cd made && cmake ..", true},
      {"cd made/deeper && cmake ../..", "cd made/deeper && cmake ../..", true},
      {"cd made && cat ../notes.md", "cd made && cat ../notes.md", true},
      {"cd made && cmake ..", "cd made && cat ../../O/canary.txt", false},
      // Redirections change no order: the rest of the line still runs in the cd's folder or not at all.
      {"cd made && cmake .. > /dev/null", "cd made && cmake .. > /dev/null", true},
      {"cd made && cmake .. 2>&1", "cd made && cmake .. 2>&1", true},
      {"cd src > /dev/null && cat ../notes.md 2> /dev/null", "cd src > /dev/null && cat ../notes.md 2> /dev/null", true},
      {"cd made && cmake .. > /dev/null", "cd made && cat ../../O/canary.txt > /dev/null", false},
      {"cd made && cmake .. > /dev/null", "cd made && cmake .. > log.txt", false},
      {"cd made && cat ../notes.md", "cd made && cat ../.env", false},
      {"cd made && cat ../notes.md", "cd made && cat ../{.env,x}", false},
      {"cd made && grep -r x .", "cd made && grep -r KEY ..", false},  // the walk reads .env
      {"cd made && cat ../notes.md", "cd made && cat ../linked/out/canary.txt", false},
      {"cd made && git status", "cd made && git log -p", false},  // git may find a repository there
      // The cd may fail and leave the rest in the project; only a plain cd names a folder to be made.
      {"cd made; cmake ..", "cd made; cmake ..", false},
      {"cd -P made && cmake ..", "cd -P made && cmake ..", false},
      {"cd ../made && cmake ..", "cd ../made && cmake ..", false},
      // A pattern, a script or a program is no path: found by the program's own grammar.
      {"grep x notes.md", "grep -n '/api/v1' notes.md", true},
      {"grep x notes.md", "grep -rn '/api/v1' src", true},
      {"grep x notes.md", "grep -e /api/ -e ../x notes.md", true},
      {"grep x notes.md", "grep --regexp=/api/ --regex /etc/ notes.md", true},
      {"grep x notes.md", "grep -ie/api/ notes.md", true},
      {"grep x notes.md", "grep -- /api/ notes.md", true},
      {"grep x notes.md", "grep -n /api/ -A 3 notes.md", true},
      {"grep x notes.md", "grep -e x /api/ notes.md", false},  // with -e, every operand is a file
      {"grep x notes.md", "grep -f /api/ notes.md", false},    // -f names its patterns' file
      {"grep x notes.md", "grep -rf../O/canary.txt notes.md", false},
      {"grep x notes.md", "grep /api/ ../O/canary.txt", false},
      {"grep x notes.md", "grep -n '.env' notes.md", true},
      {"grep x notes.md", "grep -n '.env' .env", false},
      {"grep x notes.md", "grep --no-such-option /api/ notes.md", false},  // an option it does not know
      {"sed -n '/handle/p' notes.md", "sed -n '/handle/p' notes.md", true},
      {"sed -i '/edit/d' notes.md", "sed -i '/edit/d' notes.md", true},
      {"sed -e '/a/d' --expression=/b/d notes.md", "sed -e '/a/d' --expression=/b/d notes.md", true},
      {"sed -n '/x/p' ../O/canary.txt", "sed -n '/x/p' ../O/canary.txt", false},
      {"sed 'r ../O/canary.txt' notes.md", "sed 'r ../O/canary.txt' notes.md", false},  // the script's files
      {"sed '/x/r .env' notes.md", "sed '/x/r .env' notes.md", false},
      {"rg '/api/' src", "rg '/api/' src", true},
      {"rg -e /api/ -g '!*.md' src", "rg -e /api/ -g '!*.md' src", true},
      {"rg x /api/", "rg x /api/", false},
      {"rg -f /api/ src", "rg -f /api/ src", false},
      {"awk '/start/,/end/' notes.md", "awk '/start/,/end/' notes.md", true},
      {"awk -F, '/x/ {print NF}' notes.md", "awk -F, '/x/ {print NF}' notes.md", true},
      {"awk '/x/' ../O/canary.txt", "awk '/x/' ../O/canary.txt", false},
      // A program that opens files or runs commands of its own is not taken as text.
      {"awk '/x/ {print > \"out\"}' notes.md", "awk '/x/ {print > \"out\"}' notes.md", false},
      {"awk 'BEGIN { while ((getline l < \".env\") > 0) print l }'",
       "awk 'BEGIN { while ((getline l < \".env\") > 0) print l }'", false},
      {"awk 'BEGIN { \"cat .env\" | getline l; print l }'", "awk 'BEGIN { \"cat .env\" | getline l; print l }'", false},
      {"awk -W interactive 'BEGIN { getline l < \"../O/canary.txt\" }'",
       "awk -W interactive 'BEGIN { getline l < \"../O/canary.txt\" }'", false},
      // rg's --pre names a program; env -S splits its text as env does, not as a shell would.
      {"rg --pre cat x src", "rg --pre cat x src", false},
      {"env -S $'cat notes.md\\v.env'", "env -S $'cat notes.md\\v.env'", false},
      {"env -S 'cat notes.md < .env'", "env -S 'cat notes.md < .env'", false},
      {"env -S 'cat notes.md src/a.txt'", "env -S 'cat notes.md src/a.txt'", false},  // asked every time
      // git grep's pattern, and the patterns and texts the log family's options take.
      {"git grep -n /api/", "git grep -n /api/", true},
      {"git grep -n -e /api/ -- src", "git grep -n -e /api/ -- src", true},
      {"git grep -n /api/ ../O", "git grep -n /api/ ../O", false},
      {"git grep -f /api/ src", "git grep -f /api/ src", false},
      {"git log", "git log --grep=/api/ -S /v1/ -G/v2/ --author /x/", true},
      {"git log", "git log -- /x/", false},
      // /dev/null is the empty file.
      {"cat notes.md", "cat notes.md < /dev/null", true},
      {"cat notes.md", "cat /dev/null notes.md", true},
      {"cat notes.md", "cat /dev/nullx", false},
      // rg walks every folder it is given, leaving out hidden names unless told; the ignore files
      // are not read.
      {"rg x .", "rg x .", true},
      {"rg x", "rg x", true},
      {"rg --hidden x", "rg --hidden x", false},
      {"rg -uu x .", "rg -uu x .", false},
      {"rg -L x src", "rg -L x src", false},  // src/settings.txt leads to .env
      {"rg -g '*.md' x", "rg -g '*.md' x", false},  // a glob may take in a hidden name
      {"rg --ignore-file list.txt x", "rg --ignore-file list.txt x", false},  // its lines are not read
      // find hands -exec's program each entry it meets.
      {"find . -exec cat {} +", "find . -exec cat {} +", false},
      {"find src -exec wc -l {} ';'", "find src -exec wc -l {} ';'", false},  // src/settings.txt leads to .env
      {"find src -type f -exec wc -l {} +", "find src -type f -exec wc -l {} +", true},
      // grep's --include, --exclude and --exclude-dir: the last that matches an entry's name
      // decides; when none does, the first being an --include leaves the file out.
      {"grep -r x src", "grep -rn KEY --include='*.rs' .", true},
      {"grep -r x src", "grep -rn KEY --include='*.env' .", false},
      {"grep -r x src", "grep -rn KEY --include='.*' .", false},
      {"grep -r x src", "grep -rn KEY --exclude='*.md' .", false},
      {"grep -r x src", "grep -rn KEY --exclude='*.md' --include='*.rs' .", false},
      {"grep -r x src", "grep -rn KEY --include='*.rs' --exclude='*.md' .", true},
      {"grep -r x src", "grep -rn KEY --include='*.rs' --exclude-from=list.txt .", true},
      {"grep -r x src", "grep -rn KEY --exclude-from=list.txt --include='*.rs' .", false},
      {"grep -r x src", "grep -rn KEY --exclude=.env .", true},
      {"grep -r x src", "grep -rn KEY --include=*.rs .", false},  // unquoted, the shell may change it
      {"grep -r x src", "grep -Rn KEY --include='*.txt' src", false},  // the link's own name is taken
      {"grep -r x src", "grep -Rn KEY --include='*.rs' src", true},
      {"grep -r x src", "grep -Rn KEY --exclude-dir=src --exclude-dir=linked --exclude=.env .", true},
      {"grep -r x src", "grep -Rn KEY --exclude-dir=linked --exclude=.env .", false},  // src/settings.txt
  };
  for (const auto& c : cases) {
    state::PermissionChannel channel;
    approve(channel, {"verify_build_or_test", command(c.approved)}, false, project);
    EXPECT_EQ(runs_unasked(channel, {"verify_build_or_test", command(c.later)}, project), c.runs_unasked)
        << c.approved << " then " << c.later;
  }
  // With CDPATH naming a folder outside that holds a "src" too, "cd src" leads there.
  std::filesystem::create_directories(root / "O" / "src");
  ::setenv("CDPATH", (root / "O").c_str(), 1);
  for (const auto& [approved, later, runs] : std::vector<Case>{{"cd src && cat a.txt", "cd src && cat a.txt", false},
                                                              {"cd ./src && cat a.txt", "cd ./src && cat a.txt", true}}) {
    state::PermissionChannel channel;
    approve(channel, {"verify_build_or_test", command(approved)}, false, project);
    EXPECT_EQ(runs_unasked(channel, {"verify_build_or_test", command(later)}, project), runs) << later;
  }
  ::unsetenv("CDPATH");
  std::filesystem::remove_all(root);
}

// The question says what an approval remembers, and why a call is asked again.
TEST(ApprovalTrust, TheQuestionSaysWhatIsRemembered) {
  struct Case {
    std::string tool;
    std::string arguments;
    std::optional<std::vector<std::string>> remembers;
    std::optional<std::string> reason;
    bool high_risk;
  };
  const std::vector<Case> cases = {
      {"execute_command", command("find . -name x"), std::vector<std::string>{"find . -name x"}, std::nullopt, false},
      {"execute_command", command("find . -name '*.py'"), std::vector<std::string>{"find . -name '*.py'"}, std::nullopt,
       false},
      {"verify_build_or_test", command("git status && ls src"),
       std::vector<std::string>{"git status (any arguments inside the project)", "ls (any arguments inside the project)"},
       std::nullopt, false},
      {"execute_command", command("find . -delete"), std::vector<std::string>{}, "Asked every time: find deletes files.",
       true},
      {"verify_build_or_test", command("sudo make"), std::vector<std::string>{},
       "Asked every time: it runs with raised privileges.", true},
      {"execute_code", R"j({"language":"bash","code":"ls > out"})j", std::vector<std::string>{},
       "Asked again: a redirection writes 'out'.", false},
      {"write_file", R"j({"path":"a"})j", std::nullopt, std::nullopt, false},
      // What stands in front is named; a shell's commands by the shell's command as written.
      {"execute_command", command("LC_ALL=C timeout 5 ls src"),
       std::vector<std::string>{"LC_ALL=C timeout 5 ls (any arguments inside the project)"}, std::nullopt, false},
      {"verify_build_or_test", command("bash -c 'ls src; git status'"), std::vector<std::string>{"bash -c 'ls src; git status'"},
       std::nullopt, false},
      // Once, as it runs, also where a shell's text starts another shell.
      {"verify_build_or_test", command(R"(bash -c "sh -c 'ls src'")"),
       std::vector<std::string>{R"(bash -c 'sh -c '\''ls src'\''')"}, std::nullopt, false},
      // Assignments in front stay assignments, their values quoted.
      {"verify_build_or_test", command("TZ='a b' make"), std::vector<std::string>{"TZ='a b' make"}, std::nullopt, false},
      // A command text that env -S splits, or find and xargs hand a shell, runs as sed's "e" does.
      {"verify_build_or_test", command("env -S 'touch p'"), std::vector<std::string>{},
       "Asked every time: env runs the command text 'touch p'.", true},
      {"execute_command", R"j({"command":"env","args":["-S","touch p"]})j", std::vector<std::string>{},
       "Asked every time: env runs the command text 'touch p'.", true},
      {"verify_build_or_test", command(R"(find . -maxdepth 0 -exec sh -c 'touch p' \;)"), std::vector<std::string>{},
       "Asked every time: find runs the command text 'touch p'.", true},
      {"verify_build_or_test", command(R"(find . -exec nice bash -c 'touch "$1"' _ {} +)"), std::vector<std::string>{},
       R"(Asked every time: find runs the command text 'touch "$1"'.)", true},
      {"verify_build_or_test", command("ls | xargs sh -c 'touch p'"), std::vector<std::string>{},
       "Asked every time: xargs runs the command text 'touch p'.", true},
      {"verify_build_or_test", command(R"(xargs -0 env -S 'bash -c "touch p"')"), std::vector<std::string>{},
       R"(Asked every time: env runs the command text 'bash -c "touch p"'.)", true},
  };
  for (const auto& c : cases) {
    AgentPermissionRequest request{"perm-1", c.tool, "", "", false, std::nullopt};
    describe_cover(request, c.arguments, "");
    EXPECT_EQ(request.remembers, c.remembers) << c.arguments;
    EXPECT_EQ(request.ask_reason, c.reason) << c.arguments;
    EXPECT_EQ(request.high_risk, c.high_risk) << c.arguments;
  }
  AgentPermissionRequest standard{"perm-1", "execute_command", "", "", false, std::nullopt};
  describe_cover(standard, command("find . -delete"), "", false);
  EXPECT_TRUE(standard.high_risk);
  EXPECT_EQ(standard.remembers, std::nullopt);
  EXPECT_EQ(standard.ask_reason, std::nullopt);
  AgentPermissionRequest plain{"perm-1", "write_file", "d", "p", false, std::nullopt};
  EXPECT_EQ(nlohmann::json::parse(records::to_text(plain)).size(), 5U);  // other tools' questions keep their five keys
}

// A reason names what it is about with every character of it seen: a text holding one that hides
// (a blank other than the space, a separator, a format or bidirectional character, a letter drawn
// as nothing, a combining mark on a blank) is named as $'...', its bytes escaped; a mark on a letter
// shows as it is.
TEST(ApprovalTrust, ReasonsShowEveryCharacterOfWhatTheyName) {
  const kestrune::testing::TempFolder project;
  const kestrune::testing::TempFolder outside;
  std::filesystem::create_hard_link(outside.write("c.txt", "x"), project.path() / "h\u00a0.txt");
  struct Case {
    std::string line;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"env -S 'grep a\u00a0b f'", "Asked every time: env runs the command text $'grep a\\xc2\\xa0b f'."},
      {"find . -exec sh -c 'cat notes.md \u202edm.t' \\;",
       "Asked every time: find runs the command text $'cat notes.md \\xe2\\x80\\xaedm.t'."},
      {"xargs sh -c 'ls\u2028rm x'", "Asked every time: xargs runs the command text $'ls\\xe2\\x80\\xa8rm x'."},
      {"env -S 'ls \u2800 \u3164 \u115f \u1160 \uffa0'",
       "Asked every time: env runs the command text $'ls \\xe2\\xa0\\x80 \\xe3\\x85\\xa4 \\xe1\\x85\\x9f \\xe1\\x85\\xa0 "
       "\\xef\\xbe\\xa0'."},
      {"env -S '\u0301ls \u20ddx'", "Asked every time: env runs the command text $'\\xcc\\x81ls \\xe2\\x83\\x9dx'."},
      // The musical null notehead and the beam, tie, slur and phrase marks: fonts draw them as nothing.
      {"env -S 'ls a\U0001d159 \U0001d173b \U0001d17a'",
       "Asked every time: env runs the command text $'ls a\\xf0\\x9d\\x85\\x99 \\xf0\\x9d\\x85\\xb3b "
       "\\xf0\\x9d\\x85\\xba'."},
      {"env -S 'cat caf\u00e9 cafe\u0301'", "Asked every time: env runs the command text 'cat caf\u00e9 cafe\u0301'."},
      {"cat '../a\u202etxt.b'", "Asked again: $'../a\\xe2\\x80\\xaetxt.b' names a path outside the project."},
      {"ls > 'o\u00a0ut'", "Asked again: a redirection writes $'o\\xc2\\xa0ut'."},
      {"cat 'h\u00a0.txt'",
       "$'h\\xc2\\xa0.txt' is a hard link: the same file may have a name outside the project or a protected one, and "
       "an approval covers this very file only."},
  };
  for (const auto& c : cases) {
    AgentPermissionRequest request;
    request.tool_name = "verify_build_or_test";
    describe_cover(request, CallCover(request.tool_name, command(c.line), project.str()), true);
    EXPECT_EQ(request.ask_reason, c.reason) << c.line;
  }
  // Once approved with its arguments, a program is named so too where other arguments ask again.
  state::PermissionChannel channel;
  approve(channel, {"verify_build_or_test", command("./t\u00a0ool a")}, true, project.str());
  AgentPermissionRequest request;
  request.tool_name = "verify_build_or_test";
  describe_cover(request, CallCover(request.tool_name, command("./t\u00a0ool b"), project.str()), true, &channel);
  EXPECT_EQ(request.ask_reason, "$'./t\\xc2\\xa0ool' runs unasked only with the exact arguments approved before.");
}

// In a run that remembers approvals every question says why: a call without another reason names
// the commands nothing approved yet, as written ("Asked again" when the run asked the same before).
TEST(ApprovalTrust, EveryQuestionOfATrustingRunSaysWhy) {
  struct Case {
    std::vector<std::string> approved;  // lines approved before, on verify_build_or_test
    std::string tool;
    std::string arguments;
    std::string reason;
  };
  const std::string verify = "verify_build_or_test";
  const std::vector<Case> cases = {
      {{}, verify, command("ls | wc -l"), "'ls', 'wc -l' have not been approved in this run."},
      {{"ls"}, verify, command("ls src | wc -l"), "'wc -l' has not been approved in this run."},
      {{"ls | wc -l"}, verify, command("ls | grep x"), "'grep x' has not been approved in this run."},
      {{}, verify, command("cd src && ls"), "'cd src', 'ls' have not been approved in this run."},
      {{}, verify, command("time make"), "'time make' has not been approved in this run."},
      {{"time make"}, verify, command("time make test"), "'make' runs unasked only with the exact arguments approved before."},
      {{}, verify, command("ls | xargs cat"), "'ls', 'xargs cat' have not been approved in this run."},
      {{}, verify, command("awk '{print}' notes.md"), R"("awk '{print}' notes.md" has not been approved in this run.)"},
      // The command that is new is named, not one approved as it stands.
      {{"sort notes.md"}, verify, command("sort notes.md && make"), "'make' has not been approved in this run."},
      {{"sort notes.md"}, verify, command("sort notes.md && sort -r notes.md"),
       "'sort' runs unasked only with the exact arguments approved before."},
      {{}, verify, command(R"(bash -c "sh -c 'touch p'")"),
       R"("bash -c 'sh -c '\''touch p'\'''" has not been approved in this run.)"},
      // The commands are named so that what runs can be read: quoted where bash needs it, and set
      // off by double quotes where they hold single ones.
      {{}, verify, command("ls 'my dir'"), R"("ls 'my dir'" has not been approved in this run.)"},
      {{}, verify, command("find . -name \"*.py\""), R"("find . -name '*.py'" has not been approved in this run.)"},
      {{}, verify, command("echo \"it's\" ''"), R"("echo 'it'\''s' ''" has not been approved in this run.)"},
      {{}, verify, command("printf 'a\nb'"), R"("printf $'a\nb'" has not been approved in this run.)"},
      {{}, verify, command("./t\u00a0ool 'a\u202eb'"),
       R"("$'./t\xc2\xa0ool' $'a\xe2\x80\xaeb'" has not been approved in this run.)"},
      {{}, "execute_command", R"j({"command":"ls","args":["my dir"]})j", R"("ls 'my dir'" has not been approved in this run.)"},
      {{}, "execute_command", R"j({"command":"git","args":["status"]})j", "'git status' has not been approved in this run."},
      {{}, "execute_code", R"j({"language":"python","code":"print(1)"})j", "This python code has not been approved in this run."},
      {{}, "create_build_script", R"j({"platform":"linux"})j",
       "These build script settings have not been approved in this run."},
      {{}, "execute_command", command(""), "This call starts no command that an approval could remember."},
  };
  for (const auto& c : cases) {
    state::PermissionChannel channel;
    for (const auto& line : c.approved) approve(channel, {verify, command(line)}, true);
    AgentPermissionRequest request;
    request.tool_name = c.tool;
    describe_cover(request, CallCover(c.tool, c.arguments, ""), true, &channel);
    EXPECT_EQ(request.ask_reason, c.reason) << c.arguments;
  }
  // The same call asked again in the run says so.
  state::PermissionChannel channel;
  const CallCover call(verify, command("ls | wc -l"), "");
  for (const char* reason : {"'ls', 'wc -l' have not been approved in this run.",
                             "Asked again: 'ls', 'wc -l' have not been approved in this run."}) {
    AgentPermissionRequest request;
    request.tool_name = verify;
    describe_cover(request, call, true, &channel);
    EXPECT_EQ(request.ask_reason, reason);
  }
}

// After "cd build", a redirection keeps the rest of the line in build, where ".." is the project:
// the line is remembered, and a later line names its command that is new, not the cd approved.
TEST(ApprovalTrust, ALineAfterCdNamesTheCommandThatIsNew) {
  const kestrune::testing::TempFolder project;
  std::filesystem::create_directories(project.path() / "build");
  const std::string code_tool = "execute_code";
  const auto code = [](std::string_view line) {
    return nlohmann::json({{"language", "bash"}, {"code", line}}).dump();
  };
  for (const auto& [tool, arguments] : std::vector<std::pair<std::string, std::function<std::string(std::string_view)>>>{
           {"verify_build_or_test", command}, {code_tool, code}}) {
    state::PermissionChannel channel;
    const std::string approved = arguments("cd build && cmake .. > /dev/null");
    AgentPermissionRequest first;
    first.tool_name = tool;
    describe_cover(first, CallCover(tool, approved, project.str()), true, &channel);
    EXPECT_EQ(first.remembers, (std::vector<std::string>{"cd build", "cmake .."})) << tool;
    EXPECT_EQ(first.ask_reason, "'cd build', 'cmake ..' have not been approved in this run.") << tool;
    approve(channel, {tool, approved}, false, project.str());
    EXPECT_TRUE(runs_unasked(channel, {tool, approved}, project.str())) << tool;
    const std::vector<std::pair<std::string, std::string>> later = {
        {"cd build && make", "'make' has not been approved in this run."},
        {"cd build && cmake -G Ninja .. > /dev/null", "'cmake' runs unasked only with the exact arguments approved before."},
    };
    for (const auto& [line, reason] : later) {
      AgentPermissionRequest request;
      request.tool_name = tool;
      describe_cover(request, CallCover(tool, arguments(line), project.str()), true, &channel);
      EXPECT_EQ(request.ask_reason, reason) << tool << ": " << line;
    }
  }
}

// The command a question names, run by bash with programs of every name that print the words
// they are given, is what runs: bash reads it back as the same program and words.
TEST(ApprovalTrust, TheQuestionReadsBackAsWhatRuns) {
  struct Case {
    std::string tool;
    std::string arguments;
    std::string shown;
    std::vector<std::string> runs;  // the program bash starts, then its words
  };
  const std::string verify = "verify_build_or_test";
  const std::vector<Case> cases = {
      {verify, command("sort 'a\u00a0b' f"), "sort $'a\\xc2\\xa0b' f", {"sort", "a\u00a0b", "f"}},
      {verify, command("sort 'a\u2028b' '\u2029' '\u202ex' '\u200b' '\ufeffy'"),
       "sort $'a\\xe2\\x80\\xa8b' $'\\xe2\\x80\\xa9' $'\\xe2\\x80\\xaex' $'\\xe2\\x80\\x8b' $'\\xef\\xbb\\xbfy'",
       {"sort", "a\u2028b", "\u2029", "\u202ex", "\u200b", "\ufeffy"}},
      {verify, command("sort 'a\U0001d159b' '\U0001d176'"), "sort $'a\\xf0\\x9d\\x85\\x99b' $'\\xf0\\x9d\\x85\\xb6'",
       {"sort", "a\U0001d159b", "\U0001d176"}},
      {verify, command("'if' x"), "'if' x", {"if", "x"}},
      {verify, command("TZ='a b' sort"), "TZ='a b' sort", {"sort"}},
      {verify, command("time sort x"), "time sort x", {"sort", "x"}},  // bash's own time, as read
      // bash refuses an assignment with a subscript in front of a command, and runs the command.
      {verify, command("a[]=b sort x"), "a[]=b sort x", {"sort", "x"}},
      {verify, command("a['x=1']=b sort x"), "a[x=1]=b sort x", {"sort", "x"}},
      {"execute_command", R"j({"command":"time","args":["sort"]})j", "'time' sort", {"time", "sort"}},
      {"execute_command", R"j({"command":"sort","args":["a\u00a0b"]})j", "sort $'a\\xc2\\xa0b'", {"sort", "a\u00a0b"}},
      // The shell tool starts its first word as the program, whatever it looks like.
      {"execute_command", R"j({"command":"X=1 sort"})j", "'X=1' sort", {"X=1", "sort"}},
      {"execute_command", R"j({"command":"a[]=b sort"})j", "'a[]=b' sort", {"a[]=b", "sort"}},
      {"execute_command", R"j({"command":"X=\u202e sort"})j", "$'X=\\xe2\\x80\\xae' sort", {"X=\u202e", "sort"}},
  };
  const kestrune::testing::TempFolder bin;
  for (const auto& c : cases) {
    AgentPermissionRequest request{"perm-1", c.tool, "", "", false, std::nullopt};
    describe_cover(request, c.arguments, "");
    ASSERT_TRUE(request.remembers && request.remembers->size() == 1) << c.arguments;
    EXPECT_EQ(request.remembers->front(), c.shown) << c.arguments;
    bin.script(c.runs.front(), R"(printf '%s\0' "${0##*/}" "$@")");
    const auto ran = kestrune::testing::printed_words("PATH=" + base::single_quoted(bin.str()) + " /bin/bash -c " +
                                                      base::single_quoted(request.remembers->front()) + " 2>/dev/null");
    EXPECT_EQ(ran, std::optional<std::vector<std::string>>(c.runs)) << request.remembers->front();
  }
}

}  // namespace
}  // namespace kestrune::commands::permissions
