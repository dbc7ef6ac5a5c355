// git's own logins: the commands that print or store one and the reads of a store are asked every
// time with the high-risk mark, and what git's files and listings show of a login reaches no model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/tool_table.h"
#include "commands/permissions/approval_requests.h"
#include "commands/permissions/git_logins.h"
#include "commands/permissions/tool_guards.h"

namespace kestrune::commands::permissions {
namespace {
namespace git_logins_cases {  // named within: the tests are compiled together in one unit too

using nlohmann::json;

const bool kInstalled = (app::install_tool_table(), true);

std::string line(std::string_view text) { return json({{"command", text}}).dump(); }

TEST(GitLogins, PrintingStoringOrReadingOneIsAskedEveryTime) {
  struct Case {
    std::string tool;
    std::string arguments;
    std::string reason;  // "" for no mark
  };
  const std::string store = "it names a store of git's logins";
  const std::vector<Case> cases = {
      {"verify_build_or_test", line("git credential fill"), "git credential fill prints a stored login"},
      {"verify_build_or_test", line("printf 'protocol=https\\nhost=h\\n\\n' | git credential fill"),
       "git credential fill prints a stored login"},
      {"execute_command", json({{"command", "git"}, {"args", {"-C", "sub", "credential", "fill"}}}).dump(),
       "git credential fill prints a stored login"},
      {"verify_build_or_test", line("git credential approve < login.txt"), "git credential approve stores a login"},
      {"verify_build_or_test", line("git credential-store --file x get"),
       "git credential-store reads and writes a store of git's logins"},
      {"verify_build_or_test", line("echo | git credential-cache get"),
       "git credential-cache reads and writes a store of git's logins"},
      {"verify_build_or_test", line("/usr/lib/git-core/git-credential-libsecret get"),
       "'git-credential-libsecret' reads and writes a store of git's logins"},
      {"verify_build_or_test", line("cat ~/.git-credentials"), store},
      {"verify_build_or_test", line("head -1 \"$HOME/.git-credentials\""), store},
      {"verify_build_or_test", line("grep github < .git-credentials"), store},
      {"verify_build_or_test", line("cat ~/.config/git/credentials"), store},
      {"verify_build_or_test", line("cat .git-cred*"), store},
      {"verify_build_or_test", line("cat ~/.config/git/*"), store},
      {"verify_build_or_test", line("cat .git-c{r,x}edentials"), store},
      {"verify_build_or_test", line("git config --file=.git-credentials --list"), store},
      {"execute_command", json({{"command", "cat"}, {"args", {".git-credentials"}}}).dump(), store},
      {"execute_code", json({{"language", "python"}, {"code", "print(open('/home/u/.git-credentials').read())"}}).dump(),
       store},
      {"read_file", json({{"path", ".git-credentials"}}).dump(), "it reads a store of git's logins"},
      {"read_full_file", json({{"path", "~/.git-credentials"}}).dump(), "it reads a store of git's logins"},
      {"read_file", json({{"path", "/home/u/.config/git/credentials"}}).dump(), "it reads a store of git's logins"},
      // git's listings and settings are shown with their logins hidden; other names stay plain.
      {"verify_build_or_test", line("git config --list"), ""},
      {"verify_build_or_test", line("git remote -v"), ""},
      {"verify_build_or_test", line("git credential reject < login.txt"), ""},
      {"verify_build_or_test", line("cat .git/config"), ""},
      {"verify_build_or_test", line("cat *"), ""},
      {"verify_build_or_test", line("cat docs/credentials.md ~/.aws/credentials.bak"), ""},
      {"read_file", json({{"path", ".git/config"}}).dump(), ""},
      {"read_file", json({{"path", "docs/git-credentials.md"}}).dump(), ""},
  };
  for (const auto& c : cases) {
    const std::string label = c.tool + " " + c.arguments;
    EXPECT_EQ(call_high_risk_reason(c.tool, c.arguments).value_or(""), c.reason) << label;
    if (runs_commands(c.tool)) {
      const auto cover = command_cover(c.tool, c.arguments, "");
      EXPECT_EQ(cover.high_risk, !c.reason.empty()) << label;
      if (!c.reason.empty()) {
        EXPECT_EQ(cover.ask_reason, "Asked every time: " + c.reason + ".") << label;
      }
      continue;
    }
    const auto verdict = classify_tool_call(c.tool, c.arguments, false);
    EXPECT_EQ(std::holds_alternative<Ask>(verdict), !c.reason.empty()) << label;
    EXPECT_EQ(std::holds_alternative<Allow>(verdict), c.reason.empty()) << label;
  }
}

// A read of a store is asked again after it was approved and remembered, with its mark and why.
TEST(GitLogins, AnApprovedReadOfAStoreCoversNoOther) {
  state::PermissionChannel channel;  // trust_session
  const CallCover read("read_file", json({{"path", ".git-credentials"}}).dump(), "");
  apply_approval(channel, read, state::PermissionResponse{"r", true, true});
  EXPECT_FALSE(call_auto_approved(channel, read));
  AgentPermissionRequest question{"q", "read_file", "Read", ".git-credentials", false, std::nullopt};
  describe_cover(question, read, true, &channel);
  EXPECT_TRUE(question.high_risk);
  EXPECT_EQ(question.ask_reason, "Asked every time: it reads a store of git's logins.");
  channel.set_mode(state::PermissionMode::skip_all);
  EXPECT_TRUE(call_auto_approved(channel, read));  // the user chose to be asked nothing
}

TEST(GitLogins, WhatGitsFilesAndListingsShowOfALoginIsHidden) {
  struct Case {
    std::string tool;
    std::string arguments;
    std::string output;
    std::string shown;
  };
  const std::string config = "[remote \"origin\"]\n\turl = https://alice:ghp_Tok3n@github.com/o/r.git\n"
                             "[http]\n\tproxy = bob:Pr0xy@proxy.example:3128\n[user]\n\temail = a@b.example\n";
  const std::string config_shown = "[remote \"origin\"]\n\turl = https://***@github.com/o/r.git\n"
                                   "[http]\n\tproxy = ***@proxy.example:3128\n[user]\n\temail = a@b.example\n";
  const std::vector<Case> cases = {
      {"read_file", json({{"path", ".git/config"}}).dump(), config, config_shown},
      {"read_full_file", json({{"path", "sub/.git/modules/lib/config"}}).dump(), config, config_shown},
      {"read_file", json({{"path", "/home/u/.gitconfig"}}).dump(), config, config_shown},
      {"read_file", json({{"path", ".git-credentials"}}).dump(), "https://alice:ghp_Tok3n@github.com\n",
       "https://***@github.com\n"},
      {"verify_build_or_test", line("cat .git/config"), config, config_shown},
      {"verify_build_or_test", line("git remote -v"),
       "origin\thttps://alice:ghp_Tok3n@github.com/o/r.git (fetch)\n",
       "origin\thttps://***@github.com/o/r.git (fetch)\n"},
      {"execute_command", json({{"command", "git"}, {"args", {"config", "--list", "--show-origin"}}}).dump(),
       "file:.git/config\tremote.origin.url=https://alice:ghp_Tok3n@github.com/o/r.git\n"
       "file:.git/config\thttp.proxy=bob:Pr0xy@proxy.example:3128\nfile:.git/config\tuser.email=a@b.example\n",
       "file:.git/config\tremote.origin.url=https://***@github.com/o/r.git\n"
       "file:.git/config\thttp.proxy=***@proxy.example:3128\nfile:.git/config\tuser.email=a@b.example\n"},
      {"verify_build_or_test", line("git config --get-regexp 'url|proxy'"),
       "url.https://ghp_Tok3n@github.com/.insteadof https://github.com/\nhttps.proxy bob:Pr0xy@proxy.example:3128\n",
       "url.https://***@github.com/.insteadof https://github.com/\nhttps.proxy ***@proxy.example:3128\n"},
      {"verify_build_or_test", line("git config --get http.proxy"), "bob:Pr0xy@proxy.example:3128\n",
       "***@proxy.example:3128\n"},
      // A credential helper's password and the header every request sends, in a file and a listing.
      {"read_file", json({{"path", ".git/config"}}).dump(),
       "[credential]\n\thelper = \"!f() { echo username=u; echo password=S3cretPw; }; f\"\n"
       "[http \"https://h.example/\"]\n\textraHeader = Authorization: Bearer Head3rTok\n",
       "[credential]\n\thelper = \"!f() { echo username=u; echo password=***; }; f\"\n"
       "[http \"https://h.example/\"]\n\textraHeader = Authorization: ***\n"},
      {"verify_build_or_test", line("git config --list --show-origin"),
       "file:.git/config\tcredential.helper=!f() { echo password=S3cretPw; }; f\n"
       "file:.git/config\thttp.https://h.example/.extraheader=Authorization: Bearer Head3rTok\n"
       "file:.git/config\tsendemail.smtppass=Smtp5ecret\n",
       "file:.git/config\tcredential.helper=!f() { echo password=***; }; f\n"
       "file:.git/config\thttp.https://h.example/.extraheader=Authorization: ***\n"
       "file:.git/config\tsendemail.smtppass=***\n"},
      {"verify_build_or_test", line("git credential fill < q.txt"), "protocol=https\nhost=h\nusername=u\npassword=S3cretPw\n",
       "protocol=https\nhost=h\nusername=u\npassword=***\n"},
      // Other files and programs are shown as they are.
      {"read_file", json({{"path", "notes.md"}}).dump(), "https://alice:pw@host/x\n", "https://alice:pw@host/x\n"},
      {"verify_build_or_test", line("cat notes.md"), "password=S3cretPw\n", "password=S3cretPw\n"},
      {"verify_build_or_test", line("cat notes.md"), "bob:Pr0xy@proxy.example:3128\n", "bob:Pr0xy@proxy.example:3128\n"},
      {"verify_build_or_test", line("git log -1"), "Author: A <a@b.example>\n", "Author: A <a@b.example>\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(without_git_logins(c.tool, c.arguments, c.output), c.shown) << c.tool << " " << c.arguments;
}

}  // namespace git_logins_cases
}  // namespace
}  // namespace kestrune::commands::permissions
