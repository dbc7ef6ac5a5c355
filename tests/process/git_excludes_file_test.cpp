// The global excludes file as git reads its configuration, checked against git itself: for each
// configuration the answer is the file that `git check-ignore` takes its patterns from.
#include "process/git_excludes_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "process/child_process.h"
#include "support/scoped_env.h"

namespace kestrune::process {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders and replaces what the file held, so it cannot be used to add to a
// file.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Gives each test an empty folder and keeps the machine's own git settings out, so that only
// configuration the test writes can decide the answer. HOME is left to each test to set.
class GitExcludesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "git-excludes-XXXXXX").string();
    // mkdtemp replaces the six X's in the string itself, so `pattern` holds the real path
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The system-wide file is skipped, and with GIT_CONFIG_GLOBAL unset git looks for the global
    // one under HOME.
    env_.set("GIT_CONFIG_NOSYSTEM", "1").unset("GIT_CONFIG_GLOBAL").unset("GIT_DIR").unset("GIT_CONFIG");
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed clean-up instead of throwing out of
    // TearDown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Whether git itself ignores `name` in `repo`.
  static bool git_ignores(const fs::path& repo, const std::string& name) {
    // -q leaves the answer to the exit status, 0 for ignored. The path is only matched against the
    // patterns, so the file need not exist. A git that does not start or fails also gives false.
    const std::vector<std::string> args{"check-ignore", "-q", "--no-index", name};
    RunOptions options;
    options.working_dir = repo.string();
    const auto run = process::run("git", args, options);
    return run && run->succeeded();
  }

  fs::path root_;
  testing::ScopedEnv env_;
};

TEST_F(GitExcludesFile, TheFileGitReadsUnderEachConfiguration) {
  struct Case {
    const char* name;
    std::string global_config;                      // ~/.gitconfig
    // Unset and empty are separate cases: nullopt removes the variable, "" sets it to nothing.
    std::optional<std::string> xdg;                 // XDG_CONFIG_HOME below the case's folder, or unset
    std::string repo_config;                        // added to the repository's .git/config
    std::vector<std::pair<std::string, std::string>> files;  // more files below the case's home
    std::string expected;                           // below the case's folder ("" for none)
  };
  // A semicolon inside quotes belongs to the value, one after them starts a comment. Section and
  // key names ignore case, so [Core] ExcludesFile overrides the earlier [core] excludesFile. The
  // include path is relative to the file that includes it: more.inc is found in home.
  const Case cases[] = {
      {"a comment after the value", "[core]\n\texcludesFile = ~/ignores # mine\n", std::nullopt, "", {}, "home/ignores"},
      {"a semicolon comment and a quoted value", "[core]\n\texcludesfile = \"~/a ; b\" ; why\n", std::nullopt, "", {},
       "home/a ; b"},
      {"an included file", "[include]\n\tpath = more.inc\n", std::nullopt, "",
       {{"more.inc", "[core]\n\texcludesFile = ~/from-include\n"}}, "home/from-include"},
      {"the later setting", "[core]\nexcludesFile = ~/first\n[Core]\n\tExcludesFile=~/second\n", std::nullopt, "", {},
       "home/second"},
      {"the repository's own setting, relative to it", "[core]\n\texcludesFile = ~/global\n", std::nullopt,
       "[core]\n\texcludesFile = rel/ignore\n", {}, "repo/rel/ignore"},
      {"nothing set, XDG_CONFIG_HOME", "", "xdg", "", {}, "xdg/git/ignore"},
      {"nothing set, no XDG_CONFIG_HOME", "[user]\n\tname = x\n", std::nullopt, "", {}, "home/.config/git/ignore"},
      {"an empty XDG_CONFIG_HOME", "", "", "", {}, "home/.config/git/ignore"},
      {"an empty setting", "[core]\n\texcludesFile =\n", "xdg", "", {}, ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A numbered folder for each case (0, 1, ...) keeps one case's files out of the next.
    const fs::path folder = root_ / std::to_string(index++);
    const fs::path home = folder / "home", repo = folder / "repo";
    write(home / ".gitconfig", c.global_config);
    for (const auto& [name, text] : c.files) write(home / name, text);
    env_.set("HOME", home.string());
    if (c.xdg) {
      env_.set("XDG_CONFIG_HOME", c.xdg->empty() ? "" : (folder / *c.xdg).string());
    } else {
      // The environment lasts across the loop, so a value set by an earlier case has to be removed
      // here.
      env_.unset("XDG_CONFIG_HOME");
    }
    fs::create_directories(repo);
    const std::vector<std::string> init{"init", "-q", repo.string()};
    ASSERT_TRUE(process::run("git", init)->succeeded());
    if (!c.repo_config.empty()) {
      // Appended, since `git init` has already written settings to this file that the repository
      // needs.
      std::ofstream(repo / ".git" / "config", std::ios::app) << c.repo_config;
    }
    // Joining "" would give the case's folder itself, not the empty path that stands for no file.
    const fs::path expected = c.expected.empty() ? fs::path() : folder / c.expected;
    // Asked before the excludes file exists: the path is returned whether or not there is a file
    // at it.
    EXPECT_EQ(global_excludes_file(repo), expected);
    // git takes its patterns from that file; with an empty setting, not even from its default.
    write(expected.empty() ? folder / "xdg" / "git" / "ignore" : expected, "*.secret\n");
    EXPECT_EQ(git_ignores(repo, "a.secret"), !expected.empty());
  }
}

// The repository at the root is the one asked, whatever an inherited GIT_DIR names.
TEST_F(GitExcludesFile, AnInheritedGitDirNamesNoOtherRepository) {
  env_.set("HOME", (root_ / "home").string()).unset("XDG_CONFIG_HOME");
  const fs::path mine = root_ / "mine", other = root_ / "other";
  // Each repository gets a different value, so the answer shows which of the two was read.
  for (const auto& [repo, setting] : {std::pair{mine, "mine-ignore"}, std::pair{other, "other-ignore"}}) {
    const std::vector<std::string> init{"init", "-q", repo.string()};
    ASSERT_TRUE(process::run("git", init)->succeeded());
    std::ofstream(repo / ".git" / "config", std::ios::app) << "[core]\n\texcludesFile = " << setting << "\n";
  }
  // Set only after both repositories exist, because `git init` would itself follow GIT_DIR.
  env_.set("GIT_DIR", (other / ".git").string());
  EXPECT_EQ(global_excludes_file(mine), mine / "mine-ignore");
}

// Where git is not installed, its default.
TEST_F(GitExcludesFile, WithoutGitTheDefault) {
  // An empty folder as the whole PATH means no git can be found.
  const fs::path no_programs = root_ / "bin";
  fs::create_directories(no_programs);
  // This setting must not show up below: the answers are the defaults, not home/set.
  write(root_ / "home" / ".gitconfig", "[core]\n\texcludesFile = ~/set\n");
  env_.set("HOME", (root_ / "home").string()).set("PATH", no_programs.string());
  env_.set("XDG_CONFIG_HOME", (root_ / "xdg").string());
  EXPECT_EQ(global_excludes_file(root_), root_ / "xdg" / "git" / "ignore");
  env_.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(global_excludes_file(root_), root_ / "home" / ".config" / "git" / "ignore");
  env_.unset("HOME");
  // With neither variable there is no folder to build a default from, and the answer is the empty
  // path.
  EXPECT_EQ(global_excludes_file(root_), fs::path());
}

}  // namespace
}  // namespace kestrune::process
