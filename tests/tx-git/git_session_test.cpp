// Agent sessions and the arena operations of the layer, on real repositories in a temporary HOME.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "process/child_process.h"
#include "process/program_lookup.h"
#include "support/git_sandbox.h"
#include "support/scoped_env.h"
#include "tx_git/checkpoint.h"
#include "tx_git/head_files.h"
#include "tx_git/run_git.h"
#include "tx_git/session.h"

namespace tx_git {
namespace {

using kestrune::testing::GitSandbox;
namespace fs = std::filesystem;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class GitSession : public ::testing::Test {
 protected:
  GitSandbox box;

  std::string subjects(const fs::path& dir, const std::string& rev = "HEAD") {
    return trimmed(box.git(dir, {"log", "--format=%s", rev}));
  }
  // The repository's own configuration holds no identity of ours.
  void expect_no_identity_in_config(const fs::path& dir) {
    auto local = run_git(dir.string(), {"config", "--local", "--get", "user.name"});
    EXPECT_FALSE(local) << "user.name written into the configuration: " << (local ? *local : "");
  }
};

TEST_F(GitSession, StartInAnEmptyFolderMakesARepositoryWithBaseline) {
  const auto dir = box.home() / "empty";
  fs::create_directories(dir);
  auto branch = start_session(dir.string(), "s1");
  ASSERT_TRUE(branch) << branch.error().fmt();
  EXPECT_EQ(*branch, "tx-session-s1");
  EXPECT_EQ(subjects(dir), "Agent session start — clean baseline\nInitial commit");
  EXPECT_EQ(trimmed(box.git(dir, {"log", "-1", "--format=%an <%ae>"})),
            "VO Zadoz <" + std::string(kAgentUserEmail) + ">");
  expect_no_identity_in_config(dir);
}

TEST_F(GitSession, DirtyTreeIsCommittedBeforeTheBranchAndTwiceFails) {
  const auto dir = box.repo("r");
  GitSandbox::write(dir, "README.md", "changed\n");
  ASSERT_TRUE(start_session(dir.string(), "a"));
  EXPECT_EQ(subjects(dir, "main"), "Pre-session checkpoint: uncommitted changes\nfirst");
  EXPECT_EQ(trimmed(box.git(dir, {"show", "--stat", "--format=", "HEAD"})), "");  // empty baseline
  box.git(dir, {"checkout", "-q", "main"});
  auto again = start_session(dir.string(), "a");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().fmt().starts_with("Git command failed: git checkout -b tx-session-a — "))
      << again.error().fmt();
  auto file = start_session((dir / "README.md").string(), "x");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().fmt(), "Not a directory: " + (dir / "README.md").string());
}

// The checkpoint names its commit as git does, whether it read the names from the repository's
// files or had to ask: on a branch (one with "]" in its name), detached, in a linked work tree,
// from a subfolder and with packed refs.
TEST_F(GitSession, CheckpointNamesTheCommitAsGitDoes) {
  const auto dir = box.repo("names");
  const auto linked = box.home() / "linked";
  box.git(dir, {"worktree", "add", "-q", "-b", "side", linked.string()});
  fs::create_directories(dir / "sub");
  struct Case {
    std::string name;
    fs::path where;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"branch", dir, [] {}},
      {"branch with ]", dir, [&] { box.git(dir, {"checkout", "-q", "-b", "odd]name"}); }},
      {"detached", dir, [&] { box.git(dir, {"checkout", "-q", "--detach"}); }},
      {"linked work tree", linked, [] {}},
      {"subfolder", dir / "sub", [] {}},
      {"packed refs", dir, [&] {
         box.git(dir, {"checkout", "-q", "-b", "packed"});
         box.git(dir, {"pack-refs", "--all"});
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    c.before();
    GitSandbox::write(c.where, "note" + std::to_string(++n) + ".txt", "x\n");
    auto made = checkpoint_commit(c.where.string(), "manual", c.name);
    ASSERT_TRUE(made) << c.name;
    EXPECT_EQ(made->hash, trimmed(box.git(c.where, {"rev-parse", "HEAD"}))) << c.name;
    EXPECT_EQ(made->short_hash, trimmed(box.git(c.where, {"rev-parse", "--short", "HEAD"}))) << c.name;
  }
  EXPECT_FALSE(head_hash_from_files((dir / "sub").string())) << "a subfolder asks git";
  EXPECT_EQ(short_hash_in_summary("[main (root-commit) 1a2b3c4] x] y", "1a2b3c4d"), "1a2b3c4");
  EXPECT_EQ(short_hash_in_summary("[detached HEAD 1a2b] m", "1a2b3c4d"), "1a2b");
  EXPECT_FALSE(short_hash_in_summary("1 file changed", "1a2b3c4d"));
}

// The program's own files in the folder it works in (the runs' session logs, a mission's journal)
// go into no commit of its own, whether the exclude file lists them (as where it can be written)
// or not, and however the user's environment has git read pathspecs; the user's files beside them
// all go in, a folder of the same name above the working folder too.
TEST_F(GitSession, CommitsLeaveTheProgramsFilesOut) {
  struct Case {
    std::string name;
    std::string below;  // the working folder below the top
    std::string variable;
    bool listed;  // the exclude file lists the program's files
  };
  const Case cases[] = {
      {"at the top", "", "", true},
      {"at the top, not listed", "", "", false},
      {"in a subfolder", "app", "", true},
      {"in a subfolder, not listed", "app", "", false},
      {"with literal pathspecs inherited", "", "GIT_LITERAL_PATHSPECS", true},
      {"with glob pathspecs inherited", "app", "GIT_GLOB_PATHSPECS", false},
      {"with noglob pathspecs inherited", "", "GIT_NOGLOB_PATHSPECS", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = box.repo("r" + std::to_string(++n));
    const auto folder = c.below.empty() ? dir : dir / c.below;
    kestrune::testing::ScopedEnv env;
    if (!c.variable.empty()) env.set(c.variable, "1");
    for (const std::string file : {"logs/agent-sessions/session-1.jsonl", ".kestrune/missions/m1.json.journal",
                                   ".kestrune/missions/m1.json", "work.txt"})
      GitSandbox::write(folder, file, "x\n");
    if (!c.below.empty()) GitSandbox::write(dir, "logs/agent-sessions/mine.txt", "the user's\n");
    if (c.listed) {
      const std::string at = c.below.empty() ? "/" : "/" + c.below + "/";
      std::ofstream(dir / ".git/info/exclude", std::ios::app)
          << at << "logs/agent-sessions/\n" << at << ".kestrune/missions/*.journal\n";
    }
    ASSERT_TRUE(checkpoint_commit(folder.string(), "manual", c.name));
    const std::string prefix = c.below.empty() ? "" : c.below + "/";
    std::string expected = prefix + ".kestrune/missions/m1.json\n" + prefix + "work.txt\n";
    if (!c.below.empty()) expected += "logs/agent-sessions/mine.txt\n";
    EXPECT_EQ(box.git(dir, {"diff-tree", "-r", "--no-commit-id", "--name-only", "HEAD"}), expected);
  }

  // The start's own commit of the user's work, too; and a journal a commit took before keeps what
  // that commit holds.
  const auto dir = box.repo("started");
  GitSandbox::write(dir, "logs/agent-sessions/session-1.jsonl", "x\n");
  GitSandbox::write(dir, "work.txt", "x\n");
  ASSERT_TRUE(start_session(dir.string(), "s"));
  EXPECT_EQ(box.git(dir, {"diff-tree", "-r", "--no-commit-id", "--name-only", "HEAD~1"}), "work.txt\n");
  EXPECT_EQ(box.git(dir, {"ls-files", "logs"}), "");
  box.commit(dir, ".kestrune/missions/m1.json.journal", "committed\n", "the user's own commit of it");
  GitSandbox::write(dir, ".kestrune/missions/m1.json.journal", "later\n");
  GitSandbox::write(dir, "work.txt", "y\n");
  ASSERT_TRUE(checkpoint_commit(dir.string(), "manual", "after"));
  EXPECT_EQ(box.git(dir, {"diff-tree", "-r", "--no-commit-id", "--name-only", "HEAD"}), "work.txt\n");
}

// What the user staged of the program's own files is theirs: a change to a tracked session log
// they added goes into the checkpoint as they staged it (never the program's later writes to the
// file), a journal whose removal they staged is recorded removed, and the program's own new and
// unstaged writes stay out, from the top and from a subfolder alike, and on a branch with no
// commit yet.
TEST_F(GitSession, ACheckpointKeepsWhatTheUserStagedOfTheProgramsFiles) {
  for (const std::string below : {"", "app"}) {
    SCOPED_TRACE(below.empty() ? "at the top" : "in a subfolder");
    const std::string at = below.empty() ? "" : below + "/";
    const auto dir = box.repo("r" + below);
    const auto folder = dir / below;
    const std::string log = at + "logs/agent-sessions/kept.jsonl";
    const std::string journal = at + ".kestrune/missions/m.json.journal";
    box.commit(dir, log, "committed\n", "the user's log");
    box.commit(dir, journal, "committed\n", "the user's journal");
    GitSandbox::write(dir, log, "staged by the user\n");
    box.git(dir, {"add", "--", log});
    GitSandbox::write(dir, log, "written later by the program\n");
    box.git(dir, {"rm", "-q", "--cached", "--", journal});
    GitSandbox::write(dir, at + "logs/agent-sessions/session-2.jsonl", "the program's\n");
    GitSandbox::write(dir, at + "work.txt", "x\n");

    ASSERT_TRUE(checkpoint_commit(folder.string(), "manual", "first"));
    EXPECT_EQ(box.git(dir, {"diff-tree", "-r", "--no-commit-id", "--name-status", "HEAD"}),
              "D\t" + journal + "\nM\t" + log + "\nA\t" + at + "work.txt\n");
    EXPECT_EQ(box.git(dir, {"show", "HEAD:" + log}), "staged by the user\n");
    EXPECT_EQ(box.git(dir, {"status", "--porcelain", "--untracked-files=all"}),
              " M " + log + "\n?? " + journal + "\n?? " + at + "logs/agent-sessions/session-2.jsonl\n");

    GitSandbox::write(dir, at + "work.txt", "y\n");
    ASSERT_TRUE(checkpoint_commit(folder.string(), "manual", "second"));
    EXPECT_EQ(box.git(dir, {"diff-tree", "-r", "--no-commit-id", "--name-only", "HEAD"}), at + "work.txt\n");
  }

  const auto fresh = box.repo("fresh", false);
  GitSandbox::write(fresh, "logs/agent-sessions/mine.jsonl", "the user's\n");
  box.git(fresh, {"add", "--", "logs"});
  GitSandbox::write(fresh, "logs/agent-sessions/session-1.jsonl", "the program's\n");
  GitSandbox::write(fresh, "work.txt", "x\n");
  ASSERT_TRUE(checkpoint_commit(fresh.string(), "manual", "first"));
  EXPECT_EQ(box.git(fresh, {"ls-tree", "-r", "--name-only", "HEAD"}), "logs/agent-sessions/mine.jsonl\nwork.txt\n");
}

// The program's squash merges (a session's end, an arena's winner) go as the program means them,
// whatever merge settings the user keeps for their own merges: with main moved on past where the
// branch began and an edit of the user's left unstaged, each commits the branch's change alone on
// main and leaves the edit where it was, never in a stash.
TEST_F(GitSession, SquashMergesAreThoseOfTheProgramWhateverMergeSettingsTheUserKeeps) {
  const std::pair<std::string, std::string> settings[] = {
      {"merge.ff", "false"},
      {"merge.ff", "only"},
      {"branch.main.mergeOptions", "--no-ff"},
      {"branch.main.mergeOptions", "--ff-only"},
      {"branch.main.mergeOptions", "--commit"},
      {"merge.verifySignatures", "true"},
      {"merge.autoStash", "true"},
  };
  int n = 0;
  for (const auto& [key, value] : settings) {
    SCOPED_TRACE(key + "=" + value);
    const auto dir = box.repo("r" + std::to_string(++n));
    box.git(dir, {"config", key, value});
    ASSERT_TRUE(start_session(dir.string(), "s"));
    GitSandbox::write(dir, "work.txt", "agent\n");
    ASSERT_TRUE(checkpoint_commit(dir.string(), "manual", "work"));
    box.git(dir, {"checkout", "-q", "main"});
    box.commit(dir, "moved.txt", "moved\n", "main moved on");
    box.git(dir, {"checkout", "-q", "tx-session-s"});
    GitSandbox::write(dir, "README.md", "the user's edit\n");

    auto ended = end_session(dir.string(), "main", true);
    ASSERT_TRUE(ended) << ended.error().fmt();
    EXPECT_EQ(subjects(dir, "main"), "Agent session: tx-session-s (squashed)\nmain moved on\nfirst");
    EXPECT_EQ(box.git(dir, {"show", "--name-only", "--format=", "main"}), "work.txt\n");
    EXPECT_EQ(box.git(dir, {"status", "--porcelain"}), " M README.md\n");
    EXPECT_EQ(box.git(dir, {"stash", "list"}), "");

    box.git(dir, {"checkout", "-q", "-b", "winner", "main~1"});
    box.commit(dir, "won.txt", "won\n", "winner's work");
    auto merged = squash_merge(dir.string(), "main", "winner", true);
    ASSERT_TRUE(merged) << merged.error().fmt();
    EXPECT_EQ(*merged, "Squash-merged winner into main");
    EXPECT_EQ(subjects(dir, "-2"), "Merge arena winner: winner (squashed)\nAgent session: tx-session-s (squashed)");
    EXPECT_EQ(box.git(dir, {"show", "--name-only", "--format=", "main"}), "won.txt\n");
    EXPECT_EQ(box.git(dir, {"status", "--porcelain"}), " M README.md\n");
    EXPECT_EQ(box.git(dir, {"stash", "list"}), "");
  }
}

// An arena merge that does not squash ends in its merge commit, whatever options the user's
// configuration adds to every merge into the branch: git would stop short of it and answer
// success.
TEST_F(GitSession, AnArenaMergeEndsInItsCommitWhateverTheBranchAddsToMerges) {
  for (const std::string options : {"--no-commit", "--squash"}) {
    SCOPED_TRACE(options);
    const auto dir = box.repo("r" + options);
    box.git(dir, {"checkout", "-q", "-b", "winner"});
    box.commit(dir, "won.txt", "won\n", "winner's work");
    box.git(dir, {"checkout", "-q", "main"});
    box.commit(dir, "moved.txt", "moved\n", "main moved on");
    box.git(dir, {"config", "branch.main.mergeOptions", options});
    auto merged = squash_merge(dir.string(), "main", "winner", false);
    ASSERT_TRUE(merged) << merged.error().fmt();
    EXPECT_EQ(*merged, "Merged winner into main");
    EXPECT_EQ(subjects(dir, "-1"), "Merge arena winner: winner");
    EXPECT_EQ(trimmed(box.git(dir, {"rev-list", "--count", "--merges", "main"})), "1");
    EXPECT_EQ(box.git(dir, {"status", "--porcelain"}), "");
  }
}

TEST_F(GitSession, CheckpointsInfoRevertAndEnd) {
  const auto dir = box.repo("r");
  ASSERT_TRUE(start_session(dir.string(), "s"));
  EXPECT_FALSE(checkpoint_commit(dir.string(), "manual", "nothing"));  // clean tree
  GitSandbox::write(dir, "a.txt", "1\n");
  auto first = checkpoint_commit(dir.string(), "manual", "one | two");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message, "tx-agent: manual — one | two");
  EXPECT_EQ(first->hash.size(), 40U);
  GitSandbox::write(dir, "b.txt", "2\n");
  ASSERT_TRUE(checkpoint_commit(dir.string(), "write_file", "b"));
  expect_no_identity_in_config(dir);

  auto info = session_info(dir.string(), "tx-session-s");
  EXPECT_TRUE(info.is_git_repo);
  EXPECT_EQ(info.branch, "tx-session-s");
  ASSERT_EQ(info.checkpoints.size(), 4U);  // first, baseline, two checkpoints
  EXPECT_EQ(info.checkpoints[0].message, "first");
  EXPECT_EQ(info.checkpoints[2].message, "tx-agent: manual — one | two");
  EXPECT_EQ(info.checkpoints[0].timestamp, 1709820300000);  // 2024-03-07T14:05:00Z
  EXPECT_EQ(info.initial_hash, info.checkpoints[0].hash);
  EXPECT_EQ(info.total_files_changed, 2U);
  EXPECT_TRUE(session_info(dir.string(), "no-such-branch").checkpoints.empty());
  EXPECT_FALSE(session_info(box.home().string(), "x").is_git_repo);

  box.git(dir, {"reset", "-q", "--hard", first->hash});
  EXPECT_FALSE(fs::exists(dir / "b.txt"));

  auto ended = end_session(dir.string(), "main", true);
  ASSERT_TRUE(ended) << ended.error().fmt();
  EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), "main");
  EXPECT_EQ(subjects(dir), "Agent session: tx-session-s (squashed)\nfirst");
  EXPECT_EQ(trimmed(box.git(dir, {"branch", "--list", "tx-session-s"})), "");
  EXPECT_TRUE(fs::exists(dir / "a.txt"));
}

// Whoever ends a session later (a page opened again) learns from the repository where it goes back
// to: the start records the branch it left, read while the session branch is checked out and gone
// with the branch. A start on a session's branch would nest a session in it: it refuses and
// changes nothing, not even the uncommitted work a start would commit first.
TEST_F(GitSession, TheStartRecordsWhereItBeganAndRefusesToNest) {
  const auto dir = box.repo("r");
  box.git(dir, {"checkout", "-q", "-b", "feature"});
  ASSERT_TRUE(start_session(dir.string(), "a"));
  EXPECT_EQ(session_info(dir.string(), "tx-session-a").started_from, "feature");

  GitSandbox::write(dir, "work.txt", "uncommitted\n");
  const std::string head = box.git(dir, {"rev-parse", "HEAD"});
  const std::string branches = box.git(dir, {"branch", "--list"});
  auto nested = start_session(dir.string(), "b");
  ASSERT_FALSE(nested) << "started on " << *nested;
  EXPECT_EQ(nested.error().fmt(),
            "Cannot start a session inside another: the session branch tx-session-a is checked out. End that session "
            "first.");
  EXPECT_EQ(box.git(dir, {"rev-parse", "HEAD"}), head);
  EXPECT_EQ(box.git(dir, {"branch", "--list"}), branches);
  EXPECT_EQ(box.git(dir, {"status", "--porcelain"}), "?? work.txt\n");

  fs::remove(dir / "work.txt");
  ASSERT_TRUE(end_session(dir.string(), "feature", true));
  EXPECT_EQ(session_info(dir.string(), "feature").started_from, std::nullopt);
  box.git(dir, {"checkout", "-q", "-b", "tx-session-a"});
  EXPECT_EQ(session_info(dir.string(), "tx-session-a").started_from, std::nullopt) << "the record went with the branch";

  // A detached HEAD is no branch to go back to: its commit is recorded instead.
  box.git(dir, {"checkout", "-q", "--detach", "feature"});
  const std::string detached_at = trimmed(box.git(dir, {"rev-parse", "HEAD"}));
  ASSERT_TRUE(start_session(dir.string(), "d"));
  EXPECT_EQ(session_info(dir.string(), "tx-session-d").started_from, std::nullopt);
  EXPECT_EQ(session_info(dir.string(), "tx-session-d").started_detached_at, detached_at);
}

// status.showUntrackedFiles=no hides the user's untracked files from git's status, not from a
// checkpoint's "add -A": the start takes them into its pre-session checkpoint on the user's
// branch, so a session ended keeping its branch leaves them in the folder. The setting in the
// repository's file, the user's and the environment, the start opened at the top and below it.
TEST_F(GitSession, AStartKeepsUntrackedFilesTheStatusHides) {
  enum class Where { repository, users_file, counted_pair };
  const std::pair<Where, const char*> places[] = {
      {Where::repository, "the repository's file"}, {Where::users_file, "the user's file"},
      {Where::counted_pair, "a counted pair"}};
  int n = 0;
  for (const auto& [where, named] : places) {
    for (const bool below : {false, true}) {
      SCOPED_TRACE(std::string(named) + (below ? ", opened below the top" : ", opened at the top"));
      const auto dir = box.repo("u" + std::to_string(n++));
      box.commit(dir, "sub/kept.txt", "kept\n", "sub");
      const auto opened = below ? dir / "sub" : dir;
      kestrune::testing::ScopedEnv env;
      if (where == Where::repository) box.git(dir, {"config", "status.showUntrackedFiles", "no"});
      if (where == Where::users_file) box.git(dir, {"config", "--global", "status.showUntrackedFiles", "no"});
      if (where == Where::counted_pair)
        env.set("GIT_CONFIG_COUNT", "1")
            .set("GIT_CONFIG_KEY_0", "status.showUntrackedFiles")
            .set("GIT_CONFIG_VALUE_0", "no");
      GitSandbox::write(dir, "mine.txt", "the user's\n");
      GitSandbox::write(dir, "notes/deep.txt", "the user's too\n");
      ASSERT_EQ(box.git(dir, {"status", "--porcelain"}), "") << "git's status hides them";

      ASSERT_TRUE(start_session(opened.string(), "s"));
      GitSandbox::write(dir, "agent.txt", "the agent's\n");
      ASSERT_TRUE(checkpoint_commit(opened.string(), "write_file", "agent.txt"));
      auto ended = end_session(opened.string(), "main", false);
      ASSERT_TRUE(ended) << ended.error().fmt();

      EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), "main");
      for (const auto& [file, text] : {std::pair{"mine.txt", "the user's\n"}, {"notes/deep.txt", "the user's too\n"}}) {
        std::ifstream in(dir / file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << file;
      }
      EXPECT_EQ(box.git(dir, {"show", "--name-only", "--format=%s", "main"}),
                "Pre-session checkpoint: uncommitted changes\n\nmine.txt\nnotes/deep.txt\n");
      EXPECT_FALSE(fs::exists(dir / "agent.txt")) << "the agent's file stays on the session branch";
      if (where == Where::users_file) box.git(dir, {"config", "--global", "--unset", "status.showUntrackedFiles"});
    }
  }
}

// Where a session began, as its end takes it: a branch's name, or the commit of a detached HEAD.
struct Origin {
  std::string name;
  bool detached = false;
};

Origin origin_of(const SessionInfo& info) {
  if (info.started_from) return {*info.started_from, false};
  if (info.started_detached_at) return {*info.started_detached_at, true};
  return {};
}

// A session ends where it began, on the layouts users bring: a folder made a repository by a git
// that names its first branch "master", a branch opened from a folder below the top, and a
// detached HEAD with uncommitted work, which the start's checkpoint commits there. Ended keeping
// its branch, the user is back where they were; squashed, the work lands on the branch it began
// on, and on a detached HEAD the squash refuses in words and changes nothing, for no branch would
// keep its commit.
TEST_F(GitSession, ASessionEndsWhereItBegan) {
  struct Row {
    const char* name;
    std::function<fs::path(const fs::path& dir)> prepare;  // the folder the start is opened in
    std::string branch;                                     // where it began; none: a detached HEAD
  };
  const Row rows[] = {
      {"a folder git makes a repository on master",
       [&](const fs::path& dir) {
         box.git(box.home(), {"config", "--global", "--unset", "init.defaultBranch"});
         GitSandbox::write(dir, "README.md", "hello\n");
         return dir;
       },
       "master"},
      {"a branch, opened below the top",
       [&](const fs::path& dir) {
         box.git(box.home(), {"init", "-q", dir.string()});
         box.commit(dir, "sub/kept.txt", "kept\n", "first");
         box.git(dir, {"checkout", "-q", "-b", "feature"});
         return dir / "sub";
       },
       "feature"},
      {"a detached HEAD with uncommitted work",
       [&](const fs::path& dir) {
         box.git(box.home(), {"init", "-q", dir.string()});
         box.commit(dir, "README.md", "hello\n", "first");
         box.git(dir, {"checkout", "-q", "--detach"});
         GitSandbox::write(dir, "README.md", "the user's edit\n");
         return dir;
       },
       ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto dir = box.home() / ("e" + std::to_string(n++));
    fs::create_directories(dir);
    const auto opened = row.prepare(dir);
    auto branch = start_session(opened.string(), "s");
    ASSERT_TRUE(branch) << branch.error().fmt();
    const bool detached = row.branch.empty();
    const Origin origin = origin_of(session_info(opened.string(), *branch));
    EXPECT_EQ(origin.detached, detached);
    // On a detached HEAD, the commit after the start's checkpoint of the user's edit.
    EXPECT_EQ(origin.name, detached ? trimmed(box.git(dir, {"rev-parse", "HEAD~1"})) : row.branch);
    if (detached) {
      EXPECT_EQ(subjects(dir, origin.name + "~1.." + origin.name), "Pre-session checkpoint: uncommitted changes");
    }

    GitSandbox::write(dir, "agent.txt", "the agent's\n");
    ASSERT_TRUE(checkpoint_commit(opened.string(), "write_file", "agent.txt"));
    auto kept = end_session(opened.string(), origin.name, false);
    ASSERT_TRUE(kept) << kept.error().fmt();
    EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), detached ? "" : origin.name);
    EXPECT_EQ(trimmed(box.git(dir, {"rev-parse", "HEAD"})), trimmed(box.git(dir, {"rev-parse", origin.name})));
    EXPECT_FALSE(fs::exists(dir / "agent.txt"));
    if (detached) {
      std::ifstream in(dir / "README.md");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's edit\n");
    }

    box.git(dir, {"checkout", "-q", *branch});
    const std::string session_head = box.git(dir, {"rev-parse", "HEAD"});
    auto squashed = end_session(opened.string(), origin.name, true);
    if (detached) {
      ASSERT_FALSE(squashed);
      EXPECT_EQ(squashed.error().fmt(),
                "Cannot squash the session: it started on a detached HEAD at " +
                    trimmed(box.git(dir, {"rev-parse", "--short", origin.name})) +
                    ", where no branch would keep the squashed commit. End it keeping its branch, then merge that "
                    "branch where the work belongs.");
      EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), *branch);
      EXPECT_EQ(box.git(dir, {"rev-parse", "HEAD"}), session_head);
    } else {
      ASSERT_TRUE(squashed) << squashed.error().fmt();
      EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), origin.name);
      EXPECT_EQ(subjects(dir, "HEAD~1..HEAD"), "Agent session: " + *branch + " (squashed)");
      EXPECT_TRUE(fs::exists(dir / "agent.txt"));
    }
  }
}

// A start stopped between its steps (the program killed) leaves no session without its origin:
// the start records where it began before it switches to the session branch. Here the git run
// after the switch kills the process running the start, before it can do anything more.
TEST_F(GitSession, AStartKilledAfterItsSwitchLeavesTheOriginRecorded) {
  const auto real_git = kestrune::process::find_program("git", std::getenv("PATH"), std::nullopt);
  ASSERT_TRUE(real_git) << "no git on PATH";
  const auto stand_in = box.home() / "stand-in";
  const auto switched = box.home() / "switched";
  GitSandbox::write(stand_in, "git",
                    "#!/bin/sh\n"
                    "if [ -e '" + switched.string() + "' ]; then kill -9 \"$PPID\"; exit 1; fi\n"
                    "'" + *real_git + "' \"$@\"\n"
                    "status=$?\n"
                    "case \" $* \" in *' checkout -b '*) : > '" + switched.string() + "' ;; esac\n"
                    "exit $status\n");
  fs::permissions(stand_in / "git", fs::perms::owner_all);

  for (const bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "a detached HEAD" : "a branch");
    const auto dir = box.repo(detached ? "killed-detached" : "killed-branch");
    if (detached) box.git(dir, {"checkout", "-q", "--detach"});
    GitSandbox::write(dir, "work.txt", "uncommitted\n");
    fs::remove(switched);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("PATH", (stand_in.string() + ":" + std::getenv("PATH")).c_str(), 1);
      (void)start_session(dir.string(), "k");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the start ran to its end: " << status;

    EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), "tx-session-k") << "killed after the switch";
    const auto info = session_info(dir.string(), "tx-session-k");
    const Origin origin = origin_of(info);
    EXPECT_EQ(origin.detached, detached);
    EXPECT_EQ(origin.name, detached ? trimmed(box.git(dir, {"rev-parse", "HEAD"})) : "main");
    auto ended = end_session(dir.string(), origin.name, false);
    ASSERT_TRUE(ended) << ended.error().fmt();
    EXPECT_EQ(trimmed(box.git(dir, {"rev-parse", "HEAD"})), trimmed(box.git(dir, {"rev-parse", origin.name})));
  }
}

// A start that fails after it recorded where it began takes the record back with the branch: a
// session branch made later under that name by hand is no session of the first start's.
TEST_F(GitSession, AFailedStartTakesItsRecordBack) {
  const auto dir = box.repo("r");
  // A signing program that cannot run fails the baseline commit, after the record.
  box.git(dir, {"config", "commit.gpgsign", "true"});
  box.git(dir, {"config", "gpg.program", (box.home() / "no-such-signer").string()});
  auto started = start_session(dir.string(), "f");
  ASSERT_FALSE(started) << "started on " << *started;
  EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), "main");
  EXPECT_EQ(trimmed(box.git(dir, {"branch", "--list", "tx-session-f"})), "");
  box.git(dir, {"config", "--unset", "commit.gpgsign"});
  box.git(dir, {"checkout", "-q", "-b", "tx-session-f"});
  const auto info = session_info(dir.string(), "tx-session-f");
  EXPECT_EQ(info.started_from, std::nullopt);
  EXPECT_EQ(info.started_detached_at, std::nullopt);
}

// Commit times as a forged commit can carry them: past the range of milliseconds, or of seconds.
TEST_F(GitSession, ForgedCommitTimesStayInRange) {
  const auto dir = box.repo("forged");
  const std::string tree = trimmed(box.git(dir, {"rev-parse", "HEAD^{tree}"}));
  const std::string parent = trimmed(box.git(dir, {"rev-parse", "HEAD"}));
  const std::pair<const char*, std::int64_t> cases[] = {
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9300000000000000", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775", 9223372036854775000},
  };
  for (const auto& [seconds, expected] : cases) {
    GitSandbox::write(dir, "commit.txt",
                      "tree " + tree + "\nparent " + parent + "\nauthor A <a@x> " + seconds + " +0000\ncommitter A <a@x> " +
                          seconds + " +0000\n\nforged\n");
    const std::string hash = trimmed(box.git(dir, {"hash-object", "--literally", "-t", "commit", "-w", "commit.txt"}));
    auto commits = session_commits(dir.string(), hash);
    ASSERT_EQ(commits.size(), 2U) << seconds;
    EXPECT_EQ(commits[1].timestamp, expected) << seconds;
  }
}

TEST_F(GitSession, EndWithoutSquashKeepsTheBranchAndSquashWithoutChangesCommitsNothing) {
  const auto dir = box.repo("r");
  ASSERT_TRUE(start_session(dir.string(), "k"));
  ASSERT_TRUE(end_session(dir.string(), "main", false));
  EXPECT_NE(trimmed(box.git(dir, {"branch", "--list", "tx-session-k"})), "");
  box.git(dir, {"checkout", "-q", "tx-session-k"});
  ASSERT_TRUE(end_session(dir.string(), "main", true));
  EXPECT_EQ(subjects(dir), "first");
  EXPECT_EQ(trimmed(box.git(dir, {"branch", "--list", "tx-session-k"})), "");
  auto outside = end_session(box.home().string(), "main", true);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().fmt(), "Not a git repository");
}

TEST_F(GitSession, EnsureRepoDiffStatAndMerges) {
  const auto plain = box.home() / "plain";
  GitSandbox::write(plain, "x.txt", "x\n");
  auto branch = ensure_repo(plain.string());
  ASSERT_TRUE(branch) << branch.error().fmt();
  EXPECT_EQ(*branch, "main");
  EXPECT_EQ(subjects(plain), "Initial commit");
  expect_no_identity_in_config(plain);

  const auto dir = box.repo("r");
  EXPECT_EQ(diff_stat(dir.string(), "HEAD").stat, "");
  EXPECT_EQ(diff_stat(dir.string(), "nope").stat, "(no changes)");
  box.git(dir, {"checkout", "-q", "-b", "agent"});
  box.commit(dir, "n.txt", "n\n", "agent work");
  auto summary = diff_stat(dir.string(), "main");
  EXPECT_NE(summary.stat.find("n.txt"), std::string::npos);
  EXPECT_NE(summary.patch.find("+n"), std::string::npos);

  auto squashed = squash_merge(dir.string(), "main", "agent", true);
  ASSERT_TRUE(squashed) << squashed.error().fmt();
  EXPECT_EQ(*squashed, "Squash-merged agent into main");
  EXPECT_EQ(subjects(dir), "Merge arena winner: agent (squashed)\nfirst");
  auto again = squash_merge(dir.string(), "main", "agent", true);  // nothing left to commit
  ASSERT_TRUE(again);
  EXPECT_EQ(subjects(dir), "Merge arena winner: agent (squashed)\nfirst");
  auto missing = squash_merge(dir.string(), "main", "ghost", false);
  ASSERT_FALSE(missing);
}

// A conflicting commit on "other": README.md rewritten on both sides.
fs::path conflicted_repo(const GitSandbox& box, const std::string& name) {
  const auto dir = box.repo(name);
  box.git(dir, {"checkout", "-q", "-b", "other"});
  box.commit(dir, "README.md", "theirs\n", "theirs");
  box.git(dir, {"checkout", "-q", "main"});
  box.commit(dir, "README.md", "ours\n", "ours");
  return dir;
}

// Runs git where a failure is expected (a conflict stops it).
void run_expecting_failure(const fs::path& dir, const std::vector<std::string>& args) {
  kestrune::process::RunOptions options;
  options.working_dir = dir.string();
  auto ran = kestrune::process::run("git", args, options);
  ASSERT_TRUE(ran);
  ASSERT_FALSE(ran->succeeded()) << "git stopped on the conflict";
}

// Where git stopped, the state it keeps, and how the user goes on from it.
struct Stopped {
  const char* name;
  // Leaves a repository in the middle of something; the top of the work tree a start opens.
  std::function<fs::path(const GitSandbox&)> stop;
  const char* named;               // what the refusal names
  std::vector<std::string> go_on;  // finishes or aborts it, still, after the refused starts
};

// A checkpoint would commit the conflict markers, and a start that failed afterwards would leave
// the stopped operation without its state: the start refuses instead, from the top of the work
// tree and from a folder below it alike, naming what git is in the middle of, and the user can
// still finish or abort it.
std::vector<Stopped> stopped_cases() {
  return {
      {"merge",
       [](const GitSandbox& box) {
         const auto dir = conflicted_repo(box, "merge");
         run_expecting_failure(dir, {"merge", "-q", "other"});
         return dir;
       },
       "a merge is in progress (MERGE_HEAD); unmerged paths: README.md", {"merge", "--abort"}},
      {"cherry-pick",
       [](const GitSandbox& box) {
         const auto dir = conflicted_repo(box, "cherry-pick");
         run_expecting_failure(dir, {"cherry-pick", "other"});
         return dir;
       },
       "a cherry-pick is in progress (CHERRY_PICK_HEAD); unmerged paths: README.md", {"cherry-pick", "--abort"}},
      {"revert",
       [](const GitSandbox& box) {
         const auto dir = box.repo("revert");
         box.commit(dir, "README.md", "two\n", "two");
         box.commit(dir, "README.md", "three\n", "three");
         run_expecting_failure(dir, {"revert", "--no-edit", "HEAD~1"});
         return dir;
       },
       "a revert is in progress (REVERT_HEAD); unmerged paths: README.md", {"revert", "--abort"}},
      {"rebase",
       [](const GitSandbox& box) {
         const auto dir = conflicted_repo(box, "rebase");
         run_expecting_failure(dir, {"rebase", "--merge", "other"});
         return dir;
       },
       "a rebase is in progress (rebase-merge); unmerged paths: README.md", {"rebase", "--abort"}},
      {"rebase-apply",
       [](const GitSandbox& box) {
         const auto dir = conflicted_repo(box, "rebase-apply");
         run_expecting_failure(dir, {"rebase", "--apply", "other"});
         return dir;
       },
       "a rebase or git am is in progress (rebase-apply); unmerged paths: README.md", {"rebase", "--abort"}},
      // A conflicted pop leaves unmerged paths and no state file at all.
      {"stash pop",
       [](const GitSandbox& box) {
         const auto dir = conflicted_repo(box, "stash-pop");
         GitSandbox::write(dir, "README.md", "stashed\n");
         box.git(dir, {"stash", "-q"});
         box.git(dir, {"checkout", "-q", "other"});
         run_expecting_failure(dir, {"stash", "pop"});
         return dir;
       },
       "unmerged paths: README.md", {"reset", "-q", "--merge"}},
      // The stopped pick committed by hand: what is left to pick waits in the sequencer, and
      // "git cherry-pick --continue" would pick it onto whatever branch is checked out.
      {"cherry-pick of several commits",
       [](const GitSandbox& box) {
         const auto dir = conflicted_repo(box, "picks");
         box.git(dir, {"checkout", "-q", "other"});
         box.commit(dir, "more.txt", "more\n", "more");
         box.git(dir, {"checkout", "-q", "main"});
         run_expecting_failure(dir, {"cherry-pick", "main..other"});
         box.commit(dir, "README.md", "resolved\n", "resolved by hand");
         return dir;
       },
       "a cherry-pick or revert is in progress (sequencer)", {"cherry-pick", "--continue"}},
      {"bisect",
       [](const GitSandbox& box) {
         const auto dir = box.repo("bisect");
         box.commit(dir, "README.md", "two\n", "two");
         box.commit(dir, "README.md", "three\n", "three");
         box.git(dir, {"bisect", "start", "HEAD", "HEAD~2"});
         return dir;
       },
       "a bisect is in progress (BISECT_LOG)", {"bisect", "reset"}},
      // The repository lies in a folder whose name is no UTF-8, so the linked worktree's state is
      // kept there too; the conflict is resolved, and only MERGE_HEAD says the merge goes on.
      {"a linked worktree of a git folder named in bytes",
       [](const GitSandbox& box) {
         const auto dir = conflicted_repo(box, "\xff/r");
         const auto linked = box.home() / "linked";
         box.git(dir, {"worktree", "add", "-q", "-b", "side", linked.string(), "main"});
         run_expecting_failure(linked, {"merge", "-q", "other"});
         GitSandbox::write(linked, "README.md", "resolved\n");
         box.git(linked, {"add", "README.md"});
         return linked;
       },
       "a merge is in progress (MERGE_HEAD)", {"merge", "--abort"}},
  };
}

TEST_F(GitSession, AStartRefusesWhileGitIsInTheMiddleOfSomethingFromAnyFolderOfTheTree) {
  for (const auto& stopped : stopped_cases()) {
    SCOPED_TRACE(stopped.name);
    const auto top = stopped.stop(box);
    fs::create_directories(top / "a" / "b");
    const std::string head = box.git(top, {"rev-parse", "HEAD"});
    const std::string status = box.git(top, {"status", "--porcelain"});
    const std::string branches = box.git(top, {"branch", "--list"});
    for (const auto& opened : {top, top / "a" / "b"}) {
      SCOPED_TRACE(opened.string());
      auto started = start_session(opened.string(), "s");
      ASSERT_FALSE(started) << "started on " << *started;
      EXPECT_EQ(started.error().fmt(), "Cannot start a session while git is in the middle of something: " +
                                           std::string(stopped.named) + ". Finish or abort it first.");
      EXPECT_EQ(box.git(top, {"rev-parse", "HEAD"}), head);
      EXPECT_EQ(box.git(top, {"status", "--porcelain"}), status);
      EXPECT_EQ(box.git(top, {"branch", "--list"}), branches);
    }
    box.git(top, stopped.go_on);
    EXPECT_EQ(box.git(top, {"status", "--porcelain"}), "");
  }
}

// The bytes of the files git keeps for the work tree at `top` (its index and the state of what it
// is in the middle of), each named, and which state folders are there.
std::string git_state_of(const GitSandbox& box, const fs::path& top) {
  std::string state;
  for (const char* name : {"index", "MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "AUTO_MERGE", "ORIG_HEAD",
                           "CHERRY_PICK_HEAD", "REVERT_HEAD", "BISECT_LOG", "BISECT_START", "rebase-merge",
                           "rebase-apply", "sequencer"}) {
    const fs::path path = trimmed(box.git(top, {"rev-parse", "--path-format=absolute", "--git-path", name}));
    std::error_code error;
    if (fs::is_directory(path, error)) {
      state += std::string(name) + ": a folder\n";
    } else if (std::ifstream in(path, std::ios::binary); in) {
      state += std::string(name) + ": " + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
    }
  }
  return state;
}

// A checkpoint while git is in the middle of something would take the conflict markers as the
// resolution and conclude the merge (a merge commit of both parents): from the top and from a
// folder below it alike, the agent's checkpoint and the stage-everything step of the layer record
// nothing, leave the index, the work tree and git's state files as they were, and say why; the
// user still finishes or aborts what git stopped in, and the next checkpoint goes through.
TEST_F(GitSession, ACheckpointRecordsNothingWhileGitIsInTheMiddleOfSomething) {
  for (const auto& stopped : stopped_cases()) {
    SCOPED_TRACE(stopped.name);
    const auto top = stopped.stop(box);
    fs::create_directories(top / "a" / "b");
    GitSandbox::write(top, "agent.txt", "the agent's\n");
    const std::string head = box.git(top, {"rev-parse", "HEAD"});
    const std::string status = box.git(top, {"status", "--porcelain"});
    const std::string state = git_state_of(box, top);
    const std::string reason = "git is in the middle of something: " + std::string(stopped.named) +
                               ". Finish or abort it first.";
    for (const auto& opened : {top, top / "a" / "b"}) {
      SCOPED_TRACE(opened.string());
      auto made = checkpoint_commit(opened.string(), "write_file", "agent.txt");
      ASSERT_FALSE(made) << "checkpoint " << made->hash;
      EXPECT_EQ(made.error().reason, "No checkpoint was made: " + reason);
      EXPECT_EQ(git_state_of(box, top), state);
      auto staged = stage_all_but_program_files(opened.string());
      ASSERT_FALSE(staged);
      EXPECT_EQ(staged.error().fmt(), "Nothing was staged: " + reason);
      EXPECT_EQ(git_state_of(box, top), state);
      EXPECT_EQ(box.git(top, {"rev-parse", "HEAD"}), head);
      EXPECT_EQ(box.git(top, {"status", "--porcelain"}), status);
    }
    fs::remove(top / "agent.txt");
    box.git(top, stopped.go_on);
    EXPECT_EQ(box.git(top, {"status", "--porcelain"}), "");
    GitSandbox::write(top, "agent.txt", "the agent's\n");
    auto after = checkpoint_commit(top.string(), "write_file", "agent.txt");
    ASSERT_TRUE(after) << after.error().reason;
    EXPECT_EQ(box.git(top, {"log", "-1", "--format=%P", after->hash}).find(' '), std::string::npos)
        << "one parent";
  }
}

// Unmerged entries alone (the merge's state file gone) and a linked worktree, whose state git
// keeps in a folder of its own.
TEST_F(GitSession, AStartRefusesOverUnmergedPathsAndInALinkedWorktree) {
  const auto dir = conflicted_repo(box, "r");
  run_expecting_failure(dir, {"merge", "-q", "other"});
  box.git(dir, {"update-ref", "-d", "MERGE_HEAD"});
  auto started = start_session(dir.string(), "s");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().fmt(),
            "Cannot start a session while git is in the middle of something: unmerged paths: README.md. Finish or "
            "abort it first.");

  const auto main_tree = conflicted_repo(box, "m");
  const auto linked = box.home() / "linked";
  box.git(main_tree, {"worktree", "add", "-q", "-b", "side", linked.string(), "main"});
  run_expecting_failure(linked, {"merge", "-q", "other"});
  auto in_linked = start_session(linked.string(), "s");
  ASSERT_FALSE(in_linked);
  EXPECT_TRUE(in_linked.error().fmt().contains("a merge is in progress (MERGE_HEAD)")) << in_linked.error().fmt();
  // The main work tree is in the middle of nothing.
  auto in_main = start_session(main_tree.string(), "t");
  ASSERT_TRUE(in_main) << in_main.error().fmt();
  box.git(linked, {"merge", "--abort"});
}

// What the user staged stays theirs: a squash that would commit it refuses, naming the files,
// before it switches branches; unstaged edits keep git's own rules.
TEST_F(GitSession, ASquashRefusesWhatTheUserStaged) {
  const auto dir = box.repo("r");
  ASSERT_TRUE(start_session(dir.string(), "s"));
  box.commit(dir, "work.txt", "agent\n", "agent work");
  GitSandbox::write(dir, "mine.txt", "staged by the user\n");
  GitSandbox::write(dir, "README.md", "staged edit\n");
  box.git(dir, {"add", "mine.txt", "README.md"});
  auto ended = end_session(dir.string(), "main", true);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().fmt(),
            "Cannot squash the session: these staged changes would go into the squash commit: README.md, mine.txt. "
            "Commit or unstage them first.");
  EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), "tx-session-s");
  EXPECT_EQ(subjects(dir, "main"), "first");
  EXPECT_EQ(box.git(dir, {"diff", "--cached", "--name-only"}), "README.md\nmine.txt\n");

  // Unstaged, the edit is carried along by the switch and left out of the squash, as before.
  box.git(dir, {"reset", "-q"});
  box.git(dir, {"checkout", "-q", "--", "README.md"});
  GitSandbox::write(dir, "README.md", "unstaged edit\n");
  auto squashed = end_session(dir.string(), "main", true);
  ASSERT_TRUE(squashed) << squashed.error().fmt();
  EXPECT_EQ(box.git(dir, {"show", "--name-only", "--format=", "main"}), "work.txt\n");
  EXPECT_EQ(box.git(dir, {"status", "--porcelain"}), " M README.md\n?? mine.txt\n");

  // An arena's squash, with the user on another branch holding a staged change.
  box.git(dir, {"checkout", "-q", "-b", "winner"});
  box.git(dir, {"stash", "-q", "-u"});
  box.commit(dir, "won.txt", "won\n", "winner's work");
  box.git(dir, {"checkout", "-q", "-b", "elsewhere", "main"});
  GitSandbox::write(dir, "draft.txt", "draft\n");
  box.git(dir, {"add", "draft.txt"});
  auto merged = squash_merge(dir.string(), "main", "winner", true);
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().fmt(),
            "Cannot squash-merge winner into main: these staged changes would go into the squash commit: draft.txt. "
            "Commit or unstage them first.");
  EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), "elsewhere");
  EXPECT_EQ(subjects(dir, "main"), "Agent session: tx-session-s (squashed)\nfirst");
}

// A submodule's new commit, staged whatever the configuration ignores.
void stage_submodule_commit(const GitSandbox& box, const fs::path& dir, const std::string& subject) {
  box.commit(dir / "sub", subject + ".txt", subject + "\n", subject);
  box.git(dir, {"-c", "submodule.sub.ignore=none", "-c", "diff.ignoreSubmodules=none", "add", "sub"});
}

// The configuration may tell git's diff to ignore a submodule, but a commit takes the whole index,
// the submodule's recorded commit with it. The start's checkpoint takes the user's staged bump
// (not the session's baseline), a squash refuses one the user staged, and a squash whose only
// change is a bump commits it; from the top and from a folder below it.
TEST_F(GitSession, ASubmoduleTheConfigurationIgnoresIsCountedAsStaged) {
  const std::vector<std::string> forms[] = {{"submodule.sub.ignore", "all"}, {"diff.ignoreSubmodules", "all"}};
  int n = 0;
  for (const auto& form : forms) {
    for (const bool below : {false, true}) {
      SCOPED_TRACE(form[0] + (below ? ", opened below the top" : ", opened at the top"));
      const auto dir = box.repo("r" + std::to_string(n++));
      box.add_submodule(dir);
      box.git(dir, {"config", form[0], form[1]});
      const auto opened = below ? dir / "a" / "b" : dir;
      fs::create_directories(opened);
      // git's show, too, hides what the configuration ignores.
      const auto names_in = [&](const std::string& rev) {
        return box.git(dir, {"show", "--ignore-submodules=none", "--name-only", "--format=", rev});
      };

      stage_submodule_commit(box, dir, "users");
      auto started = start_session(opened.string(), "s");
      ASSERT_TRUE(started) << started.error().fmt();
      EXPECT_EQ(subjects(dir, "main"), "Pre-session checkpoint: uncommitted changes\nadd sub\nfirst");
      EXPECT_EQ(names_in("main"), "sub\n");
      EXPECT_EQ(names_in("HEAD"), "");  // the baseline

      stage_submodule_commit(box, dir, "agents");
      // git's own commit of a submodule's commit alone is told to count it, as the layer's are.
      box.git(dir, {"-c", "diff.ignoreSubmodules=none", "commit", "-q", "-m", "agent bumps sub"});
      stage_submodule_commit(box, dir, "users-again");
      auto ended = end_session(opened.string(), "main", true);
      ASSERT_FALSE(ended);
      EXPECT_EQ(ended.error().fmt(),
                "Cannot squash the session: these staged changes would go into the squash commit: sub. Commit or "
                "unstage them first.");
      EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), "tx-session-s");
      box.git(dir, {"reset", "-q", "--", "sub"});
      auto squashed = end_session(opened.string(), "main", true);
      ASSERT_TRUE(squashed) << squashed.error().fmt();
      EXPECT_EQ(subjects(dir, "main~1..main"), "Agent session: tx-session-s (squashed)");
      EXPECT_EQ(names_in("main"), "sub\n");
      EXPECT_EQ(trimmed(box.git(dir, {"branch", "--list", "tx-session-s"})), "");

      // An arena's winner whose change is a bump, the user on another branch with one staged.
      box.git(dir, {"checkout", "-q", "-b", "winner"});
      stage_submodule_commit(box, dir, "winners");
      box.git(dir, {"-c", "diff.ignoreSubmodules=none", "commit", "-q", "-m", "winner bumps sub"});
      box.git(dir, {"checkout", "-q", "-b", "elsewhere", "main"});
      stage_submodule_commit(box, dir, "users-draft");
      auto refused = squash_merge(opened.string(), "main", "winner", true);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().fmt(),
                "Cannot squash-merge winner into main: these staged changes would go into the squash commit: sub. "
                "Commit or unstage them first.");
      EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), "elsewhere");
      box.git(dir, {"reset", "-q", "--", "sub"});
      auto merged = squash_merge(opened.string(), "main", "winner", true);
      ASSERT_TRUE(merged) << merged.error().fmt();
      EXPECT_EQ(subjects(dir, "main~1..main"), "Merge arena winner: winner (squashed)");
      EXPECT_EQ(names_in("main"), "sub\n");
    }
  }
}

// Where diff.ignoreSubmodules hides submodules, the agent's checkpoint of a submodule's new commit
// alone commits it to the session: neither end leaves it staged on the user's branch.
TEST_F(GitSession, ACheckpointCommitsASubmoduleTheConfigurationIgnores) {
  int n = 0;
  for (const bool squash : {false, true}) {
    SCOPED_TRACE(squash ? "ended with a squash" : "ended plainly");
    const auto dir = box.repo("c" + std::to_string(n++));
    box.add_submodule(dir);
    box.git(dir, {"config", "diff.ignoreSubmodules", "all"});
    ASSERT_TRUE(start_session(dir.string(), "s"));
    box.commit(dir / "sub", "agents.txt", "agents\n", "agents");
    const auto made = checkpoint_commit(dir.string(), "write_file", "bump sub");
    ASSERT_TRUE(made) << "no checkpoint";
    EXPECT_EQ(box.git(dir, {"show", "--ignore-submodules=none", "--name-only", "--format=", made->hash}), "sub\n");
    auto ended = end_session(dir.string(), "main", squash);
    ASSERT_TRUE(ended) << ended.error().fmt();
    EXPECT_EQ(trimmed(box.git(dir, {"branch", "--show-current"})), "main");
    EXPECT_EQ(box.git(dir, {"diff", "--cached", "--ignore-submodules=none", "--name-only"}), "");
  }
}

// A repository inside the project that nobody added as a submodule (a ".git" folder, a "gitdir:"
// file, one without a commit yet) stays untracked through a checkpoint, from the top and from a
// folder below: staged, it would be a gitlink whose settings (a file-system monitor program)
// every later status and diff of the project runs. The rest of the tree is committed, a real
// submodule's new commit with it.
TEST_F(GitSession, ACheckpointLeavesRepositoriesNobodyAddedUntracked) {
  int n = 0;
  for (const std::string below : {"", "plans"}) {
    SCOPED_TRACE(below.empty() ? "from the top" : "from " + below);
    const auto dir = box.repo("e" + std::to_string(n++));
    box.add_submodule(dir);
    box.commit(dir / "sub", "agents.txt", "agents\n", "agents");
    const auto marker = box.home() / ("monitor-ran-" + std::to_string(n));
    const auto monitor = box.home() / ("monitor-" + std::to_string(n));
    std::ofstream(monitor) << "#!/bin/sh\necho ran >> '" << marker.string() << "'\n";
    fs::permissions(monitor, fs::perms::owner_all);
    const auto nested = box.repo("nested" + std::to_string(n));
    box.git(nested, {"config", "core.fsmonitor", monitor.string()});
    fs::create_directories(dir / "plans");
    fs::rename(nested, dir / "plans" / "nested");
    fs::create_directories(dir / "plans" / "empty");
    box.git(dir / "plans" / "empty", {"init", "-q"});
    const auto elsewhere = box.repo("elsewhere" + std::to_string(n));
    GitSandbox::write(dir, "plans/linked/.git", "gitdir: " + (elsewhere / ".git").string() + "\n");
    GitSandbox::write(dir, "plans/plan.md", "the plan\n");

    auto made = checkpoint_commit((dir / below).string(), "write_plan_file", "plans/plan.md");
    ASSERT_TRUE(made) << made.error().reason;
    EXPECT_EQ(box.git(dir, {"ls-tree", "-r", "--name-only", made->hash}), ".gitmodules\nREADME.md\nplans/plan.md\nsub\n");
    EXPECT_EQ(box.git(dir, {"show", "--name-only", "--format=", made->hash}), "plans/plan.md\nsub\n");
    EXPECT_EQ(box.git(dir, {"status", "--porcelain"}), "?? plans/empty/\n?? plans/linked/\n?? plans/nested/\n");
    GitSandbox::write(dir, "plans/nested/README.md", "changed\n");
    box.git(dir, {"status", "--porcelain"});
    box.git(dir, {"diff"});
    EXPECT_FALSE(fs::exists(marker)) << "git entered the nested repository";
  }
}

}  // namespace
}  // namespace tx_git
