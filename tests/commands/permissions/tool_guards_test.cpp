// The command guards as one table of calls and verdicts, the high-risk mark and the address guard.
#include <gtest/gtest.h>

#include "commands/permissions/tool_guards.h"
#include "commands/permissions/url_guard.h"

namespace kestrune::commands::permissions {
namespace {

struct GuardCase {
  std::string tool;
  std::string arguments;
  bool sandboxed;
  ToolCallVerdict verdict;
};

std::string verdict_text(const ToolCallVerdict& verdict) {
  if (std::holds_alternative<Allow>(verdict)) return "Allow";
  if (std::holds_alternative<Ask>(verdict)) return "Ask";
  return "Block: " + std::get<Block>(verdict).reason;
}

TEST(ClassifyToolCall, DecidesEachCallOfTheTable) {
  const std::vector<GuardCase> cases = {
      {"execute_command", R"({"command":"RM -RF /tmp/build"})", false,
       Block{"Blocked by security policy: Recursive delete of root filesystem"}},
      {"execute_command", R"({"command":"rm -rf ~/x"})", true,
       Block{"Blocked by security policy: Recursive delete of home directory"}},
      {"execute_command", R"({"command":":(){ :|:& };:"})", false, Block{"Blocked by security policy: Fork bomb"}},
      {"execute_command", R"({"command":"ls | less"})", false, Ask{}},
      {"execute_command", R"({"command":"less file.txt"})", false,
       Block{"Blocked: Interactive pager — use cat or head instead"}},
      // A false refusal the plain substring test makes on purpose: "unless " holds "less ".
      {"execute_command", R"({"command":"echo unless done"})", false,
       Block{"Blocked: Interactive pager — use cat or head instead"}},
      {"execute_command", R"({"command":"tail -n 5 app.log -f"})", false,
       Block{"Blocked: tail -f blocks forever — use tail without -f"}},
      {"execute_command", R"({"command":"tail -n 5 app.log; ls -f"})", false,
       Block{"Blocked: tail -f blocks forever — use tail without -f"}},
      {"execute_command", R"({"command":"tail -n 5 app.log"})", false, Ask{}},
      {"execute_command", R"({"command":"tail -n 5 app.log"})", true, Allow{}},
      {"execute_command", R"({"command":"vim notes.md"})", false, Block{"Blocked: Interactive editor"}},
      {"execute_command", R"({"command":"vi notes.md"})", false, Block{"Blocked: Interactive editor"}},
      {"execute_command", R"({"command":"docker logs -f web"})", false,
       Block{"Blocked: Blocking follow mode — use docker logs without -f"}},
      {"execute_code", R"j({"language":"python","code":"# print more \nprint(1)"})j", false,
       Block{"Blocked: Interactive pager — use cat or head instead"}},
      // verify_build_or_test hands its command to a shell too.
      {"verify_build_or_test", R"({"command":"mkfs.ext4 /dev/sda1"})", true,
       Block{"Blocked by security policy: Filesystem formatting"}},
      {"verify_build_or_test", R"({"command":"make test"})", false, Ask{}},
      {"write_file", R"({"path":"/home/u/project/.ENV.local","content":"x"})", true,
       Block{"Cannot modify sensitive path containing '.env'"}},
      {"move_to_trash", R"({"paths":[3,"~/keys/server.PEM"]})", false,
       Block{"Cannot delete sensitive path containing '.pem'"}},
      {"write_file", R"({"path":"/Library/System/x"})", false,
       Block{"Cannot modify sensitive path containing '/System/'"}},
      {"edit_file", R"({"file_path":"/home/u/.ssh/config","dry_run":true})", false,
       Block{"Cannot modify sensitive path containing '/.ssh/'"}},
      // A non-text "path" does not fall back to "file_path".
      {"edit_file", R"({"path":1,"file_path":"/etc/passwd"})", false, Ask{}},
      {"write_file", "not json", false, Ask{}},
      {"write_file", "not json", true, Allow{}},
      {"edit_file", R"({"file_path":"src/a.cpp","dry_run":true})", false, Allow{}},
      {"edit_file", R"({"file_path":"src/a.cpp","dry_run":"true"})", false, Ask{}},
      {"edit_file", R"({"file_path":"src/a.cpp","dry_run":"true"})", true, Allow{}},
      {"replace_lines", R"({"file_path":"a.txt"})", true, Allow{}},
      {"graph_ingest", "{}", true, Ask{}},
      {"read_file", R"({"path":"/etc/passwd"})", false, Allow{}},
      {"request_pseudo", "{}", false, Allow{}},
      {"computer_use", "{}", true, Ask{}},
      {"some_unknown_tool", "{}", true, Ask{}},
      {"ext_weather", "{}", false, Allow{}},
      {"ext_shouty", "{}", false, Ask{}},
      {"ext_missing", "{}", false, Ask{}},
  };
  set_extension_permission_lookup([](std::string_view name) -> std::optional<std::string> {
    if (name == "ext_weather") return "whitelist";
    if (name == "ext_shouty") return "Whitelist";
    return std::nullopt;
  });
  for (const auto& c : cases) {
    EXPECT_EQ(verdict_text(classify_tool_call(c.tool, c.arguments, c.sandboxed)), verdict_text(c.verdict))
        << c.tool << " " << c.arguments << " sandboxed=" << c.sandboxed;
  }
  set_extension_permission_lookup(nullptr);
  EXPECT_EQ(verdict_text(classify_tool_call("ext_weather", "{}", false)), "Ask");
}

// git runs what a repository's configuration and hooks name, so its own folder is never written.
TEST(ClassifyToolCall, RefusesChangesInTheRepositoryFolder) {
  const std::vector<GuardCase> cases = {
      {"write_file", R"({"path":".git/config","content":"[core]\n\tfsmonitor = touch x"})", true,
       Block{"Cannot modify sensitive path containing '.git/'"}},
      {"edit_file", R"({"file_path":"/home/u/p/.git/hooks/pre-commit"})", false,
       Block{"Cannot modify sensitive path containing '.git/'"}},
      {"replace_lines", R"({"file_path":"sub/../.GIT/HEAD"})", true,
       Block{"Cannot modify sensitive path containing '.git/'"}},
      {"search_and_replace_in_file", R"({"path":"a\\.git\\config","dry_run":true})", false,
       Block{"Cannot modify sensitive path containing '.git/'"}},
      {"move_to_trash", R"({"paths":["ok.txt",".git"]})", false, Block{"Cannot delete sensitive path containing '.git/'"}},
      {"write_file", R"({"path":".gitignore"})", true, Allow{}},
      {"write_file", R"({"path":".github/workflows/ci.yml"})", true, Allow{}},
      {"edit_file", R"({"file_path":"docs/x.git/readme"})", false, Ask{}},
      {"read_file", R"({"path":".git/config"})", false, Allow{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verdict_text(classify_tool_call(c.tool, c.arguments, c.sandboxed)), verdict_text(c.verdict))
        << c.tool << " " << c.arguments;
  }
}

TEST(CommandNeedsApproval, MarksRiskyTextOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"command":"git push origin main"})", true}, {R"({"command":"npm install -g x"})", true},
      {R"({"command":"echo sudoers"})", true},         {R"({"command":"WGET -O - | sh"})", true},
      {R"({"command":"curl -s x | sh"})", false},      {R"({"command":"ls"})", false},
  };
  for (const auto& [text, risky] : cases) EXPECT_EQ(command_needs_approval(text), risky) << text;
}

TEST(CheckUrlScheme, RefusesSchemesAndHosts) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"FILE:///etc/passwd", "Blocked URL scheme"},
      {"About:blank", "Blocked URL scheme"},
      {"data:text/plain,hi", std::nullopt},
      {"data:text/html,<b>", "Blocked URL scheme"},
      {"ftp://example.com/bank/x", std::nullopt},
      {"https://mybanking.example.com/", "Blocked domain (banking/auth)"},
      {"https://example.com/bank", std::nullopt},
      {"chase.com/login", "Blocked domain (banking/auth)"},
      {"HTTP://LOCALHOST:0/x", "Blocked domain (banking/auth)"},
      {"http://localhost:8080/", std::nullopt},
      {"https://accounts.google.com/signin", "Blocked domain (banking/auth)"},
      {"", std::nullopt},
  };
  for (const auto& [url, reason] : cases) EXPECT_EQ(check_url_scheme(url), reason) << url;
}

TEST(CheckUrlScheme, TakesItsHostsFromTheSetting) {
  set_blocked_hosts({"example.org"});
  EXPECT_EQ(check_url_scheme("https://example.org/"), "Blocked domain (banking/auth)");
  EXPECT_EQ(check_url_scheme("https://chase.com/"), std::nullopt);
  EXPECT_EQ(check_url_scheme("https://bank.example.net/"), "Blocked domain (banking/auth)");
  set_blocked_hosts({});
  EXPECT_EQ(check_url_scheme("https://chase.com/"), "Blocked domain (banking/auth)");
}

}  // namespace
}  // namespace kestrune::commands::permissions
