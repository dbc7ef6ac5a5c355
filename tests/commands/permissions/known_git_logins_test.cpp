// The logins git's settings and stores hold are masked in every tool result, wherever they stand
// and whatever printed them, read with the real git and read again when its settings change.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "commands/permissions/known_git_logins.h"
#include "process/child_process.h"
#include "support/scoped_env.h"

namespace kestrune::commands::permissions {
namespace {
namespace known_git_logins_cases {  // named within: the tests are compiled together in one unit too

namespace fs = std::filesystem;

class KnownGitLogins : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "known-logins-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    root_ = pattern;
    home_ = root_ / "home";
    repo_ = root_ / "repo";
    fs::create_directories(home_ / ".config");
    fs::create_directories(repo_);
    env_.set("HOME", home_.string()).set("XDG_CONFIG_HOME", (home_ / ".config").string());
    env_.unset("GIT_CONFIG_GLOBAL").unset("GIT_CONFIG_SYSTEM").unset("GIT_CONFIG_COUNT").unset("GIT_CONFIG_PARAMETERS");
    git({"init", "-q"});
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void git(std::vector<std::string> args) {
    process::RunOptions options;
    options.working_dir = repo_.string();
    const auto ran = process::run("git", args, options);
    ASSERT_TRUE(ran && ran->succeeded()) << args.front() << ": " << (ran ? ran->err.bytes : ran.error());
  }
  static void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string shown(std::string_view text) const { return without_known_logins(text, repo_.string()); }

  fs::path root_, home_, repo_;
  kestrune::testing::ScopedEnv env_;
};

TEST_F(KnownGitLogins, EveryLoginGitCanReadIsMaskedWhereverItStandsAndTheAddressStaysReadable) {
  git({"remote", "add", "origin", "https://alice:ghp_RemoteTok3n@github.com/o/r.git"});
  git({"remote", "add", "enc", "https://enc:p%40ss%2Fw0rd@enc.example/x.git"});
  git({"remote", "add", "short", "https://sam:pw@short.example/x.git"});
  git({"remote", "add", "seven", "https://sev:sh0rtpw@seven.example/x.git"});
  git({"remote", "add", "deploy", "https://DeployUserTok3n@deploy.example/x.git"});
  git({"config", "http.extraHeader", "Authorization: Bearer HeaderTok3n"});
  git({"config", "--add", "http.extraHeader", "X-Debug: true"});
  git({"config", "url.https://mirror:M1rrorPass@mirror.example/.insteadOf", "https://example.com/"});
  git({"config", "remote.origin.proxy", "proxyuser:Pr0xyPass@proxy.example:3128"});
  write(repo_ / ".gitmodules", "[submodule \"lib\"]\n\tpath = lib\n\turl = https://sub:SubmodPass@sub.example/lib.git\n");
  write(repo_ / ".git/modules/lib/config", "[remote \"origin\"]\n\turl = https://mod:ModulePass@mod.example/lib.git\n");
  write(home_ / ".gitconfig",
        "[credential]\n\thelper = \"!f() { echo username=u; echo password=HelperPass9; }; f\"\n"
        "[include]\n\tpath = more.inc\n");
  write(home_ / "more.inc", "[http]\n\tproxy = http://incuser:IncludedPass@proxy.example:8080\n");
  write(home_ / ".git-credentials", "https://store:St0rePass@store.example\n");
  write(home_ / ".config/git/credentials", "https://xdg:XdgSt0rePass@xdg.example\n");

  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      // Each login in the form git prints it, and alone wherever a program repeats it.
      {"origin\thttps://alice:ghp_RemoteTok3n@github.com/o/r.git (fetch)", "origin\thttps://***@github.com/o/r.git (fetch)"},
      {"TOKEN=ghp_RemoteTok3n\n", "TOKEN=***\n"},
      {"enc https://enc:p%40ss%2Fw0rd@enc.example/x.git; decoded p@ss/w0rd", "enc https://***@enc.example/x.git; decoded ***"},
      {"short https://sam:pw@short.example/x.git", "short https://***@short.example/x.git"},
      {"seven https://sev:sh0rtpw@seven.example/x.git", "seven https://***@seven.example/x.git"},
      {"deploy https://DeployUserTok3n@deploy.example/x.git", "deploy https://***@deploy.example/x.git"},
      {"extraheader = Authorization: Bearer HeaderTok3n", "extraheader = Authorization: ***"},
      {"curl -H 'x: HeaderTok3n'", "curl -H 'x: ***'"},
      {"url.https://mirror:M1rrorPass@mirror.example/.insteadof", "url.https://***@mirror.example/.insteadof"},
      {"remote.origin.proxy=proxyuser:Pr0xyPass@proxy.example:3128", "remote.origin.proxy=***@proxy.example:3128"},
      {"url = https://sub:SubmodPass@sub.example/lib.git", "url = https://***@sub.example/lib.git"},
      {"url = https://mod:ModulePass@mod.example/lib.git", "url = https://***@mod.example/lib.git"},
      {"helper = \"!f() { echo password=HelperPass9; }; f\"", "helper = \"!f() { echo password=***; }; f\""},
      {"proxy = http://incuser:IncludedPass@proxy.example:8080", "proxy = http://***@proxy.example:8080"},
      {"https://store:St0rePass@store.example\n", "https://***@store.example\n"},
      {"https://xdg:XdgSt0rePass@xdg.example\n", "https://***@xdg.example\n"},
      // Other text is shown as it is: another address's login, e-mail addresses, a short
      // password's letters outside its address, the users of the logins alone.
      {"https://other:OtherPass@elsewhere.example/x", "https://other:OtherPass@elsewhere.example/x"},
      {"alice@github.com sam deploy pw pwd", "alice@github.com sam deploy pw pwd"},
      {"debug: true, Bearer, sh0rtpw", "debug: true, Bearer, sh0rtpw"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.shown) << c.text;
}

// A login set after the first reading, in the repository's settings or a store that was not
// there yet, is masked from the next result on; one taken out is shown again.
TEST_F(KnownGitLogins, TheyAreReadAgainWhenGitsSettingsChange) {
  git({"remote", "add", "origin", "https://alice:FirstTok3n@github.com/o/r.git"});
  EXPECT_EQ(shown("FirstTok3n SecondTok3n StoredLater"), "*** SecondTok3n StoredLater");
  git({"remote", "set-url", "origin", "https://alice:SecondTok3n@github.com/o/r.git"});
  EXPECT_EQ(shown("FirstTok3n SecondTok3n StoredLater"), "FirstTok3n *** StoredLater");
  write(home_ / ".git-credentials", "https://u:StoredLater@host.example\n");
  EXPECT_EQ(shown("FirstTok3n SecondTok3n StoredLater"), "FirstTok3n *** ***");
  // A folder named once stays known to every result, one that names no folder too.
  EXPECT_EQ(without_known_logins("SecondTok3n", ""), "***");
}

}  // namespace known_git_logins_cases
}  // namespace
}  // namespace kestrune::commands::permissions
