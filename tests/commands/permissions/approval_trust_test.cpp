// What one approval lets through afterwards: tools that run commands or code are trusted per
// command as the user saw it, every other tool by its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "commands/permissions/approval_requests.h"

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
      {{"execute_command", command("ls src && git status -s")}, true},
      {{"execute_command", command("ls src && git log")}, false},  // git status was approved, not git log
      {{"execute_command", command("env LC_ALL=C ls")}, true},
      {{"execute_command", command("rm -rf build")}, false},
      {{"execute_command", command("rm -r -f build")}, false},
      {{"execute_command", command("rm notes.txt")}, false},
      {{"execute_command", command("make install")}, false},
      {{"execute_command", command("sudo ls")}, false},
      {{"execute_command", command("ls; touch x")}, false},
      {{"execute_command", command("ls | sh")}, false},
      {{"execute_command", command("ls $(python3 -c 'import os')")}, false},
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
      {{"execute_command", command("ls > out.txt")}, {"execute_command", command("ls > out.txt")}, false},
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
      {"execute_command", command("git status && ls src"),
       std::vector<std::string>{"git status (any arguments inside the project)", "ls (any arguments inside the project)"},
       std::nullopt, false},
      {"execute_command", command("find . -delete"), std::vector<std::string>{}, "Asked every time: find deletes files.",
       true},
      {"verify_build_or_test", command("sudo make"), std::vector<std::string>{},
       "Asked every time: it runs with raised privileges.", true},
      {"execute_code", R"j({"language":"bash","code":"ls > out"})j", std::vector<std::string>{},
       "Asked again: a redirection writes 'out'.", false},
      {"write_file", R"j({"path":"a"})j", std::nullopt, std::nullopt, false},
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

}  // namespace
}  // namespace kestrune::commands::permissions
