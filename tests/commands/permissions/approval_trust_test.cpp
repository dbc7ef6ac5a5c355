// What one approval lets through afterwards: tools that run commands or code are trusted per
// program with its risk class, every other tool by its name.
#include <gtest/gtest.h>

#include "commands/permissions/approval_requests.h"

namespace kestrune::commands::permissions {
namespace {

using state::PermissionMode;

struct Call {
  std::string tool;
  std::string arguments;
};

std::string command(std::string_view line) { return nlohmann::json({{"command", line}}).dump(); }

void approve(state::PermissionChannel& channel, const Call& call, bool remember = false) {
  apply_approval(channel, call.tool, call.arguments, state::PermissionResponse{"r", true, remember});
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
      {{"execute_command", command("ls src && git log")}, true},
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
      {{"execute_code", R"j({"language":"python","code":"import shutil"})j"}, true},
      {{"execute_code", R"j({"language":"python","code":"import os; os.system('rm -rf x')"})j"}, false},
      {{"execute_code", R"j({"language":"javascript","code":"1"})j"}, false},
      {{"execute_code", R"j({"language":"bash","code":"ls"})j"}, false},
      {{"create_build_script", R"j({"platform":"linux"})j"}, true},
      {{"create_build_script", R"j({"platform":"macos"})j"}, false},
      {{"write_file", R"j({"path":"b.txt"})j"}, true},
      {{"edit_file", R"j({"path":"b.txt"})j"}, false},
  };
  for (const auto& [call, auto_approved] : cases)
    EXPECT_EQ(call_auto_approved(channel, call.tool, call.arguments), auto_approved) << call.tool << " " << call.arguments;
  EXPECT_EQ(channel.trusted_tools(), std::vector<std::string>{"write_file"});

  channel.clear_trusted();
  EXPECT_FALSE(call_auto_approved(channel, "execute_command", command("ls")));
}

TEST(ApprovalTrust, FollowsTheMode) {
  const Call ls{"execute_command", command("ls")};
  const Call risky{"execute_command", command("rm -rf build")};
  state::PermissionChannel channel;
  channel.set_mode(PermissionMode::standard);
  approve(channel, ls, true);
  EXPECT_FALSE(call_auto_approved(channel, ls.tool, ls.arguments));
  channel.set_mode(PermissionMode::trust_session);
  EXPECT_TRUE(call_auto_approved(channel, ls.tool, ls.arguments));  // remembered on request
  apply_approval(channel, "execute_command", command("cat x"), state::PermissionResponse{"r", false, true});
  EXPECT_FALSE(call_auto_approved(channel, "execute_command", command("cat x")));  // a denial trusts nothing
  // The tool-wide form of the answer never trusts a tool that runs commands.
  apply_approval(channel, "execute_command", state::PermissionResponse{"r", true, true});
  EXPECT_FALSE(call_auto_approved(channel, risky.tool, risky.arguments));
  EXPECT_FALSE(channel.auto_approved("execute_command"));
  channel.set_mode(PermissionMode::skip_all);
  EXPECT_TRUE(call_auto_approved(channel, risky.tool, risky.arguments));
}

}  // namespace
}  // namespace kestrune::commands::permissions
