/*
 * Checks how git is launched and how its output, exit status and failures come back through
 * run_git, rebase_interactive, clone_repository and start_clone. FakeGit puts a folder holding
 * only a scripted git on PATH, so a test first writes a script body and then calls the layer,
 * which fixes the bytes and status it sees. RealGit and Clone use the installed git in temporary
 * folders instead, for behaviour a script can't prove. Across the tests, run_git turns a nonzero
 * exit into a GitError, while the clone functions hand the exit code back as a value and keep
 * error() for a clone that never started.
 */
#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "tx_git/clone.h"
#include "tx_git/git_error.h"
#include "tx_git/rebase.h"
#include "tx_git/run_git.h"

namespace tx_git {
namespace {

using kestrune::testing::ScopedEnv;
using kestrune::testing::TempFolder;
using Args = std::vector<std::string>;

// The command line in the text is the arguments joined by single spaces with no quoting, so the
// double space inside "fix the  thing" survives. With no arguments the join is empty, which leaves
// two spaces between "git" and the dash.
TEST(GitError, DisplayTexts) {
  struct Case {
    GitError error;
    std::string text;
  };
  const Case cases[] = {
      {GitError::io("No such file or directory"), "IO error: No such file or directory"},
      {GitError::parse("bad count"), "Parse error: bad count"},
      {GitError::command_failed({"status"}, "Git command failed"),
       "Git command failed: git status \u2014 Git command failed"},
      {GitError::command_failed({"commit", "-m", "fix the  thing"}, "nothing to commit"),
       "Git command failed: git commit -m fix the  thing \u2014 nothing to commit"},
      {GitError::command_failed({}, "oops"), "Git command failed: git  \u2014 oops"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.fmt(), c.text);
}

// A stand-in git on a PATH of its own, to shape output and status exactly.
class FakeGit : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("PATH", bin_.str()); }
  // Writes the body as the script named git, so a later call replaces the earlier one and a loop
  // can shape a new git for each case. It must run before the call under test.
  void fake(const std::string& body) { bin_.script("git", body); }

  TempFolder bin_;
  TempFolder repo_;
  // Declared last and so destroyed first: the environment object goes before the folder that PATH
  // names.
  ScopedEnv env_;
};

TEST_F(FakeGit, OutputIsDecodedAndItsLineEndsTrimmed) {
  struct Case {
    std::string body;
    std::string output;
  };
  // Exactly one line feed is removed: "a\n\n" gives "a\n", and text without a final line feed is
  // unchanged. The byte \377 is not valid UTF-8 and comes back as U+FFFD, the three bytes EF BF
  // BD. That literal is split before "b" because b is a hex digit and would extend the escape.
  // Standard error stays out of a successful result.
  const Case cases[] = {
      {R"(printf '  main\n')", "  main"},                // only the last line feed goes: a name may open with a blank
      {R"(printf 'r\r\n')", "r\r"},                     // or end in a carriage return
      {R"(printf 'a\n\n')", "a\n"},                      // or a line feed
      {R"(printf ' \n \n\t')", " \n \n\t"},            // blank output is a success
      {R"(printf 'trail \n')", "trail "},
      {R"(printf '\n')", ""},
      {R"(printf 'a\377b\n'; echo noise >&2)", "a\xEF\xBF\xBD" "b"},
      {R"(pwd)", std::filesystem::canonical(repo_.path()).string()},  // runs in the repository folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    fake(c.body);
    EXPECT_EQ(run_git(repo_.str(), {"status"}), c.output);
  }
}

TEST_F(FakeGit, FailuresCarryTheCommandLineAndGitsMessage) {
  struct Case {
    std::string body;
    Args args;
    std::string text;
  };
  // The message is standard error if it has text, else standard output, else the fixed "Git
  // command failed". Unlike successful output it is trimmed at both ends: "  fatal: bad\n\n"
  // becomes "fatal: bad", and the "out" on standard output is ignored. A git killed by a signal
  // counts as a failed command too, not as an IO error.
  const Case cases[] = {
      {"exit 1", {"status"}, "Git command failed: git status \u2014 Git command failed"},
      {"echo out; printf '  fatal: bad\\n\\n' >&2; exit 128", {"log", "-1"},
       "Git command failed: git log -1 \u2014 fatal: bad"},
      // git gives some reasons on standard output alone.
      {"printf 'Auto-merging f\\nCONFLICT (content): Merge conflict in f\\n'; exit 1", {"merge", "--squash", "w"},
       "Git command failed: git merge --squash w \u2014 Auto-merging f\nCONFLICT (content): Merge conflict in f"},
      {"kill -KILL $$", {"gc"}, "Git command failed: git gc \u2014 Git command failed"},
      {"exit 1", {"commit", "-m", "a message with spaces"},
       "Git command failed: git commit -m a message with spaces \u2014 Git command failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    fake(c.body);
    auto result = run_git(repo_.str(), c.args);
    // Fatal on purpose, since the lines below read error(), which exists only on failure.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, GitError::Kind::CommandFailed);
    EXPECT_EQ(result.error().args, c.args);
    EXPECT_EQ(result.error().fmt(), c.text);
  }
}

TEST_F(FakeGit, ArgumentsReachGitUnchanged) {
  // The shell's printf repeats its format for each argument, so the brackets show where every
  // argument starts and ends. The final [] proves that an empty argument is passed on, and the
  // literal $HOME and backticks prove that no shell expands them on the way.
  fake(R"(printf '[%s]' "$@")");
  EXPECT_EQ(run_git(repo_.str(), {"commit", "-m", "it's \"$HOME\" `x`", ""}), "[commit][-m][it's \"$HOME\" `x`][]");
}

// A rebase that fails says git's reason, from standard output when git wrote none elsewhere.
TEST_F(FakeGit, AFailedRebaseSaysWhyFromEitherStream) {
  struct Case {
    std::string body;
    std::string message;
  };
  // Each script fails only when its first two arguments are rebase and -i; any other git call
  // exits 0, so the failure can only come from the rebase step itself.
  const Case cases[] = {
      {"[ \"$1\" = rebase ] && [ \"$2\" = -i ] && { echo 'CONFLICT (content): Merge conflict in f'; exit 1; }; exit 0",
       "CONFLICT (content): Merge conflict in f"},
      {"[ \"$1\" = rebase ] && [ \"$2\" = -i ] && { echo out; echo 'error: could not apply' >&2; exit 1; }; exit 0",
       "error: could not apply"},
      {"[ \"$1\" = rebase ] && [ \"$2\" = -i ] && exit 1; exit 0", "Rebase failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    fake(c.body);
    auto ran = rebase_interactive(repo_.str(), "HEAD", {});
    // A rebase that git refuses is still a completed call: the result holds a value, with success
    // false and the reason in message. Only the fallback differs from run_git, being "Rebase
    // failed".
    ASSERT_TRUE(ran) << ran.error().fmt();
    EXPECT_FALSE(ran->success);
    EXPECT_EQ(ran->message, c.message);
  }
}

TEST_F(FakeGit, GitThatCannotStartIsAnIoError) {
  auto missing_folder = run_git(repo_.str() + "/missing", {"status"});
  fake("exit 0");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().fmt(), "IO error: No such file or directory");

  // The script written above still sits in bin_, so PATH has to move to a folder without one for
  // the lookup to fail.
  env_.set("PATH", repo_.str());  // no git there
  auto missing_git = run_git(repo_.str(), {"status"});
  ASSERT_FALSE(missing_git);
  EXPECT_EQ(missing_git.error().kind, GitError::Kind::Io);
  EXPECT_EQ(missing_git.error().fmt(), "IO error: No such file or directory");
}

TEST_F(FakeGit, CloneOnTheBlockingPoolRefusesAnOptionLikeUrlWithoutRunningGit) {
  fake("touch \"$0.ran\"");
  const std::string target = bin_.str() + "/target";
  for (const std::string url : {"-x", "--upload-pack=touch /tmp/x", "-"}) {
    SCOPED_TRACE(url);
    // get() waits for the clone's result. Its error is plain text rather than a GitError, so no
    // "IO error: " or similar prefix is expected.
    auto result = start_clone(url, target).get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "refusing to clone a URL that begins with \"-\"");
  }
  EXPECT_FALSE(std::filesystem::exists(bin_.path() / "git.ran"));
}

TEST_F(FakeGit, ClonePassesUrlAndFolderAsSingleArgumentsAfterDoubleDash) {
  // Prints each argument on its own line, so the four lines expected below mean four arguments,
  // with the spaces and quotes in the URL and folder splitting nothing. The "--" ends git's option
  // parsing before the URL.
  fake(R"(printf '%s\n' "$@"; echo refused >&2; exit 128)");
  const std::string url = "https://example.invalid/a b/'q'\"$HOME\".git";
  const std::string target = "folder with $dollar and 'quotes'";
  auto result = clone_repository(url, target);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->exit_code, 128);  // returned as it is; the command judges it
  // Clone output is kept as raw bytes, with the final line feed that run_git would have removed.
  EXPECT_EQ(result->out.bytes, "clone\n--\n" + url + "\n" + target + "\n");
  EXPECT_EQ(result->err.bytes, "refused\n");
}

TEST_F(FakeGit, CloneWithoutGitIsAStartError) {
  auto result = start_clone("https://example.invalid/r.git", bin_.str() + "/t").get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory");
}

TEST(RealGit, RunsInTheRepositoryAndReportsGitsOwnMessage) {
  TempFolder repo;
  // Git searches parent folders for a repository, so this relies on the temporary folder not lying
  // inside one. The same command is repeated after init to show that only the folder's state
  // changed the answer.
  auto outside = run_git(repo.str(), {"rev-parse", "--is-inside-work-tree"});
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().fmt().find("not a git repository"), std::string::npos) << outside.error().fmt();

  ASSERT_TRUE(run_git(repo.str(), {"init", "-q"}));
  EXPECT_EQ(run_git(repo.str(), {"rev-parse", "--is-inside-work-tree"}), "true");
}

// A local repository with one commit, reachable through a file:// URL.
class Clone : public ::testing::Test {
 protected:
  void SetUp() override {
    origin_.write("README", "hello\n");
    // Passing the identity with -c lets the commit work on a machine with no git user configured.
    // These options belong to git itself and must come before the subcommand, so "commit" is
    // appended after them.
    const Args identity = {"-c", "user.name=Test", "-c", "user.email=test@example.invalid"};
    ASSERT_TRUE(run_git(origin_.str(), {"init", "-q"}));
    ASSERT_TRUE(run_git(origin_.str(), {"add", "README"}));
    Args commit = identity;
    commit.insert(commit.end(), {"commit", "-q", "-m", "first"});
    ASSERT_TRUE(run_git(origin_.str(), commit));
  }

  TempFolder origin_;
  TempFolder work_;
};

TEST_F(Clone, ClonesIntoAFolderWhoseNameNeedsNoQuoting) {
  // The folder's own name starts with a dash, but the full path starts with the temporary folder.
  // Quotes and the dollar sign must reach the disk literally, which the README check confirms.
  const std::string target = work_.str() + "/-name with 'quotes' and $dollar";
  auto result = clone_repository("file://" + origin_.str(), target);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->succeeded()) << result->err.bytes;
  EXPECT_TRUE(std::filesystem::exists(target + "/README"));
}

TEST_F(Clone, RefusesUrlsThatLookLikeOptions) {
  const std::string marker = work_.str() + "/ran";
  for (const std::string& url : Args{"-x", "--upload-pack=touch " + marker, "-"}) {
    SCOPED_TRACE(url);
    auto result = clone_repository(url, work_.str() + "/target");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "refusing to clone a URL that begins with \"-\"");
  }
  // Both paths must be absent: marker would show that the command after --upload-pack= had run,
  // and target that a clone had begun.
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(work_.path() / "target"));
}

TEST_F(Clone, GitsRefusalComesBackAsItsStatusAndMessage) {
  const std::string target = work_.str() + "/taken";
  // The file makes the target non-empty, which is what git refuses; it would accept an existing
  // empty folder.
  work_.write("taken/file", "x");
  auto result = clone_repository("file://" + origin_.str(), target);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->exit_code, 128);
  EXPECT_NE(result->err.bytes.find("already exists"), std::string::npos) << result->err.bytes;
}

}  // namespace
}  // namespace tx_git
