// An arena agent's changed files read from git's "-z" forms: names as they are, and a rename
// under its new path with its rename status.
#include <gtest/gtest.h>

#include <map>

#include "commands/worktree/worktree_git.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::worktree {
namespace {

TEST(ArenaDiffFiles, NamesAsGitWritesThemAndRenames) {
  testing::GitSandbox box;
  const auto dir = box.repo("r");
  box.commit(dir, "old name.txt", "a\nb\nc\nd\n", "base");
  box.git(dir, {"switch", "-q", "-c", "agent"});
  box.write(dir, "caf\xC3\xA9.txt", "one\n");
  box.write(dir, "new\nline.txt", "one\ntwo\n");
  box.write(dir, " lead and trail ", "one\n");
  box.git(dir, {"add", "-A"});
  box.git(dir, {"mv", "old name.txt", "renamed \"file\".txt"});
  box.git(dir, {"commit", "-q", "-m", "agent work"});

  std::map<std::string, std::string> seen;
  for (const auto& file : diff_files(dir.string(), "main")) {
    seen[file.path] = file.status + " +" + std::to_string(file.additions) + " -" + std::to_string(file.deletions);
  }
  EXPECT_EQ(seen, (std::map<std::string, std::string>{{"caf\xC3\xA9.txt", "A +1 -0"},
                                                      {"new\nline.txt", "A +2 -0"},
                                                      {" lead and trail ", "A +1 -0"},
                                                      {"renamed \"file\".txt", "R100 +0 -0"}}));
}

}  // namespace
}  // namespace kestrune::commands::worktree
