// The session commands through the real dispatch, on repositories in a temporary HOME.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "commands/area_shell.h"
#include "commands/git_checkpoint/git_checkpoint_command_table.h"
#include "process/child_process.h"
#include "support/git_sandbox.h"

namespace kestrune::commands::git_checkpoint {
namespace {

using nlohmann::json;
using testing::GitSandbox;

class SessionCommands : public ::testing::Test {
 protected:
  GitSandbox box;
  testing::AreaShell app = testing::make_area_shell({kCommands});

  json ok(std::string_view command, json args) {
    auto reply = app.invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? json::parse(reply.json) : json();
  }
  std::string failure(std::string_view command, json args) {
    auto reply = app.invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    auto error = json::parse(reply.json, nullptr, false);
    return error.is_string() ? error.get<std::string>() : reply.json;
  }
};

TEST_F(SessionCommands, StartCheckpointInfoRevertEnd) {
  const auto dir = box.repo("r");
  const std::string path = dir.string();
  auto started = ok("git_session_start", {{"sandboxPath", path}, {"sessionId", "42"}});
  EXPECT_EQ(started["branch"], "tx-session-42");
  EXPECT_EQ(started["initialHash"].get<std::string>().size(), 40U);
  EXPECT_EQ(ok("git_checkpoint_now", {{"sandboxPath", path}, {"message", "clean"}}), json());

  GitSandbox::write(dir, "a.txt", "a\n");
  auto checkpoint = ok("git_checkpoint_now", {{"sandboxPath", path}, {"message", "first edit"}});
  EXPECT_EQ(checkpoint["message"], "tx-agent: manual — first edit");
  EXPECT_GT(checkpoint["timestamp"].get<std::int64_t>(), 0);
  GitSandbox::write(dir, "b.txt", "b\n");
  ok("git_checkpoint_now", {{"sandboxPath", path}, {"message", "second"}});

  auto info = ok("git_get_session_info", {{"sandboxPath", path}, {"sessionBranch", "tx-session-42"}});
  EXPECT_EQ(info["isGitRepo"], true);
  EXPECT_EQ(info["branch"], "tx-session-42");
  EXPECT_EQ(info["startedFrom"], "main");
  EXPECT_EQ(info["checkpoints"].size(), 4U);
  EXPECT_EQ(info["totalFilesChanged"], 2);
  auto outside = ok("git_get_session_info", {{"sandboxPath", box.home().string()}, {"sessionBranch", "x"}});
  EXPECT_EQ(outside, json({{"isGitRepo", false},
                           {"branch", nullptr},
                           {"initialHash", nullptr},
                           {"checkpoints", json::array()},
                           {"totalFilesChanged", 0},
                           {"startedFrom", nullptr},
                           {"startedDetachedAt", nullptr}}));

  EXPECT_EQ(ok("git_revert", {{"sandboxPath", path}, {"commitHash", checkpoint["hash"]}}), json());
  EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));
  EXPECT_TRUE(failure("git_revert", {{"sandboxPath", path}, {"commitHash", "abcd0123"}})
                  .starts_with("Git command failed: git reset --hard abcd0123 — "));

  EXPECT_EQ(ok("git_session_end", {{"sandboxPath", path}, {"previousBranch", "main"}, {"squash", false}}),
            "Switched back to main. Session branch preserved.");
  box.git(dir, {"checkout", "-q", "tx-session-42"});
  EXPECT_EQ(ok("git_session_end", {{"sandboxPath", path}, {"previousBranch", "main"}, {"squash", true}}),
            "Squashed and merged to main");
  EXPECT_TRUE(std::filesystem::exists(dir / "a.txt"));
}

// The Session tab's checkpoint in the middle of a merge: refused in words, the merge left as git
// stopped it (its head, its unmerged entry, the conflict markers), and no commit made.
TEST_F(SessionCommands, ACheckpointInTheMiddleOfAMergeSaysWhyAndTakesNothing) {
  const auto dir = box.repo("r");
  const std::string path = dir.string();
  ok("git_session_start", {{"sandboxPath", path}, {"sessionId", "1"}});
  box.git(dir, {"checkout", "-q", "-b", "other"});
  box.commit(dir, "README.md", "theirs\n", "theirs");
  box.git(dir, {"checkout", "-q", "tx-session-1"});
  box.commit(dir, "README.md", "ours\n", "ours");
  process::RunOptions options;
  options.working_dir = path;
  const std::vector<std::string> merge = {"merge", "-q", "other"};
  const auto merged = process::run("git", merge, options);
  ASSERT_TRUE(merged);
  ASSERT_FALSE(merged->succeeded()) << "git stopped on the conflict";
  const std::string head = box.git(dir, {"rev-parse", "HEAD"});
  const std::string unmerged = box.git(dir, {"ls-files", "-u"});
  EXPECT_EQ(failure("git_checkpoint_now", {{"sandboxPath", path}, {"message", "edit"}}),
            "No checkpoint was made: git is in the middle of something: a merge is in progress (MERGE_HEAD); "
            "unmerged paths: README.md. Finish or abort it first.");
  EXPECT_EQ(box.git(dir, {"rev-parse", "HEAD"}), head);
  EXPECT_EQ(box.git(dir, {"ls-files", "-u"}), unmerged);
  EXPECT_TRUE(std::filesystem::exists(dir / ".git" / "MERGE_HEAD"));
  box.git(dir, {"merge", "--abort"});
}

// The end answers what it did. On a detached HEAD there is no session branch to merge or keep:
// it answers so and changes nothing. The squash commits only what the merge staged, so an
// untracked file beside a session without changes is no commit to fail.
TEST_F(SessionCommands, EndSaysWhatItDid) {
  const auto subjects = [&](const std::filesystem::path& dir, const std::string& rev) {
    return box.git(dir, {"log", "--format=%s", rev});
  };
  struct Row {
    std::string name;
    bool squash;
    bool edit;      // the session changed a file
    bool detach;    // the session's HEAD is detached from its branch
    std::string answer;
    std::string main_log;  // main's subjects afterwards
  };
  const Row rows[] = {
      {"squash on a detached HEAD", true, true, true, "Not on a branch", "first\n"},
      {"keep on a detached HEAD", false, true, true, "Not on a branch", "first\n"},
      {"squash with no change and an untracked file", true, false, false, "Squashed and merged to main", "first\n"},
      {"squash with a change and an untracked file", true, true, false, "Squashed and merged to main",
       "Agent session: tx-session-1 (squashed)\nfirst\n"},
  };
  int round = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto dir = box.repo("r" + std::to_string(round++));
    const std::string path = dir.string();
    ok("git_session_start", {{"sandboxPath", path}, {"sessionId", "1"}});
    if (row.edit) {
      GitSandbox::write(dir, "a.txt", "a\n");
      ok("git_checkpoint_now", {{"sandboxPath", path}, {"message", "edit"}});
    }
    const std::string session_head = box.git(dir, {"rev-parse", "HEAD"});
    if (row.detach) box.git(dir, {"checkout", "-q", "--detach"});
    GitSandbox::write(dir, "notes.txt", "mine\n");
    const json args = {{"sandboxPath", path}, {"previousBranch", "main"}, {"squash", row.squash}};
    if (row.answer.starts_with("Squashed")) {
      EXPECT_EQ(ok("git_session_end", args), row.answer);
      EXPECT_EQ(box.git(dir, {"branch", "--list", "tx-session-1"}), "");
      EXPECT_EQ(box.git(dir, {"branch", "--show-current"}), "main\n");
    } else {
      EXPECT_EQ(failure("git_session_end", args), row.answer);
      EXPECT_EQ(box.git(dir, {"rev-parse", "HEAD"}), session_head) << "still where it was";
      EXPECT_EQ(box.git(dir, {"branch", "--show-current"}), "") << "still detached";
      EXPECT_EQ(box.git(dir, {"rev-parse", "tx-session-1"}), session_head);
    }
    EXPECT_EQ(subjects(dir, "main"), row.main_log);
    EXPECT_EQ(box.git(dir, {"status", "--porcelain"}), "?? notes.txt\n");
  }
}

// An end that cannot do what it says answers why, and nothing it left undone reads as done: back
// on the branch it started from (checked out outside the page) a squash refuses and changes
// nothing, while an end keeping the branch is already where it would go and says so, as from the
// session's branch; a session branch git cannot delete after the squash is said to be left.
TEST_F(SessionCommands, AnEndThatCannotFinishSaysWhatIsLeft) {
  const auto dir = box.repo("r");
  const std::string path = dir.string();
  ok("git_session_start", {{"sandboxPath", path}, {"sessionId", "1"}});
  GitSandbox::write(dir, "a.txt", "a\n");
  ok("git_checkpoint_now", {{"sandboxPath", path}, {"message", "edit"}});
  const json squash = {{"sandboxPath", path}, {"previousBranch", "main"}, {"squash", true}};

  box.git(dir, {"checkout", "-q", "main"});
  const std::string refs = box.git(dir, {"for-each-ref"});
  EXPECT_EQ(failure("git_session_end", squash),
            "Cannot end the session: main, the branch it would go back to, is checked out, not the session's "
            "branch. Check out the session's branch first.");
  EXPECT_EQ(box.git(dir, {"for-each-ref"}), refs) << "nothing merged, nothing deleted";
  json keep = squash;
  keep["squash"] = false;
  EXPECT_EQ(ok("git_session_end", keep), "Switched back to main. Session branch preserved.");
  EXPECT_EQ(box.git(dir, {"for-each-ref"}), refs) << "the session's branch kept";
  EXPECT_EQ(box.git(dir, {"branch", "--show-current"}), "main\n");

  box.git(dir, {"checkout", "-q", "tx-session-1"});
  std::ofstream(dir / ".git/refs/heads/tx-session-1.lock") << "";
  const std::string answer = failure("git_session_end", squash);
  EXPECT_TRUE(answer.starts_with("The session is squashed into main, but its branch tx-session-1 could not be "
                                 "deleted: Git command failed: git branch -D --end-of-options tx-session-1 \u2014 "))
      << answer;
  EXPECT_EQ(box.git(dir, {"log", "--format=%s", "main"}), "Agent session: tx-session-1 (squashed)\nfirst\n");
  EXPECT_NE(box.git(dir, {"branch", "--list", "tx-session-1"}), "");
}

// A squash that fails once main is checked out (main changed the session's lines; the user's
// signing setting cannot sign the commit) is taken back: main as it was, nothing left staged or
// in git's merge state there, the session's branch checked out again with the user's edit, so the
// Session tab, opened again, finds the session and offers its end, which still works. The answer
// says so after git's reason.
TEST_F(SessionCommands, ASquashThatFailsAfterTheSwitchLeavesTheSessionToEnd) {
  struct Row {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;  // from the session's branch
    const char* reason;
  };
  const Row rows[] = {
      {"main changed the same lines",
       [&](const std::filesystem::path& dir) {
         box.git(dir, {"checkout", "-q", "main"});
         box.commit(dir, "a.txt", "main's\n", "main's a");
         box.git(dir, {"checkout", "-q", "tx-session-1"});
       },
       "CONFLICT (add/add): Merge conflict in a.txt"},
      {"the commit cannot be signed",
       [&](const std::filesystem::path& dir) {
         box.git(dir, {"config", "commit.gpgSign", "true"});
         box.git(dir, {"config", "gpg.program", "false"});
       },
       "gpg failed to sign the data"},
  };
  int round = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto dir = box.repo("r" + std::to_string(round++));
    const std::string path = dir.string();
    ok("git_session_start", {{"sandboxPath", path}, {"sessionId", "1"}});
    GitSandbox::write(dir, "a.txt", "the session's\n");
    ok("git_checkpoint_now", {{"sandboxPath", path}, {"message", "edit"}});
    row.spoil(dir);
    GitSandbox::write(dir, "README.md", "the user's edit\n");
    const std::string main_before = box.git(dir, {"rev-parse", "main"});

    const std::string answer =
        failure("git_session_end", {{"sandboxPath", path}, {"previousBranch", "main"}, {"squash", true}});
    EXPECT_TRUE(answer.starts_with("Could not squash the session into main: Git command failed: git ")) << answer;
    EXPECT_TRUE(answer.contains(row.reason)) << answer;
    EXPECT_TRUE(answer.ends_with("\nNothing is merged: the session goes on, on its branch tx-session-1, checked out "
                                 "again."))
        << answer;
    EXPECT_EQ(box.git(dir, {"rev-parse", "main"}), main_before);
    EXPECT_EQ(box.git(dir, {"status", "--porcelain"}), " M README.md\n");
    EXPECT_FALSE(std::filesystem::exists(dir / ".git/SQUASH_MSG"));
    EXPECT_EQ(box.git(dir, {"branch", "--show-current"}), "tx-session-1\n");
    auto info = ok("git_get_session_info", {{"sandboxPath", path}, {"sessionBranch", "tx-session-1"}});
    EXPECT_EQ(info["startedFrom"], "main");
    EXPECT_EQ(info["checkpoints"].back()["message"], "tx-agent: manual \u2014 edit");

    EXPECT_EQ(ok("git_session_end", {{"sandboxPath", path}, {"previousBranch", "main"}, {"squash", false}}),
              "Switched back to main. Session branch preserved.");
    EXPECT_EQ(box.git(dir, {"status", "--porcelain"}), " M README.md\n");
  }
}

// A session started on a detached HEAD ends at the commit its start recorded, which the page hands
// over in place of a branch; a squash there refuses in words and changes nothing.
TEST_F(SessionCommands, ADetachedStartEndsAtItsCommit) {
  const auto dir = box.repo("r");
  const std::string path = dir.string();
  box.git(dir, {"checkout", "-q", "--detach"});
  std::string at = box.git(dir, {"rev-parse", "HEAD"});
  at.pop_back();
  std::string short_at = box.git(dir, {"rev-parse", "--short", "HEAD"});
  short_at.pop_back();
  ok("git_session_start", {{"sandboxPath", path}, {"sessionId", "d"}});
  auto info = ok("git_get_session_info", {{"sandboxPath", path}, {"sessionBranch", "tx-session-d"}});
  EXPECT_EQ(info["startedFrom"], nullptr);
  EXPECT_EQ(info["startedDetachedAt"], at);

  EXPECT_EQ(failure("git_session_end", {{"sandboxPath", path}, {"previousBranch", at}, {"squash", true}}),
            "Cannot squash the session: it started on a detached HEAD at " + short_at +
                ", where no branch would keep the squashed commit. End it keeping its branch, then merge that branch "
                "where the work belongs.");
  EXPECT_EQ(box.git(dir, {"branch", "--show-current"}), "tx-session-d\n");
  EXPECT_EQ(ok("git_session_end", {{"sandboxPath", path}, {"previousBranch", at}, {"squash", false}}),
            "Switched back to " + at + ". Session branch preserved.");
  EXPECT_EQ(box.git(dir, {"rev-parse", "HEAD"}), at + "\n");
  EXPECT_EQ(box.git(dir, {"branch", "--show-current"}), "");
  EXPECT_NE(box.git(dir, {"branch", "--list", "tx-session-d"}), "");
}

TEST_F(SessionCommands, BadArgumentsAndFolders) {
  EXPECT_NE(failure("git_session_start", {{"sandboxPath", "/x"}}).find("sessionId"), std::string::npos);
  const auto file = box.home() / "file.txt";
  GitSandbox::write(box.home(), "file.txt", "x");
  EXPECT_EQ(failure("git_session_start", {{"sandboxPath", file.string()}, {"sessionId", "1"}}),
            "Not a directory: " + file.string());
  EXPECT_EQ(failure("git_session_end", {{"sandboxPath", box.home().string()}, {"previousBranch", "main"},
                                        {"squash", true}}),
            "Not a git repository");
}

// Branch names and hashes from the page are checked before git sees them: none becomes an
// option, none writes a file or discards uncommitted work.
TEST_F(SessionCommands, PageValuesNeverBecomeOptions) {
  const auto dir = box.repo("r");
  const std::string path = dir.string();
  ok("git_session_start", {{"sandboxPath", path}, {"sessionId", "7"}});
  GitSandbox::write(dir, "work.txt", "uncommitted\n");
  const auto marker = box.home() / "written";
  const std::string output = "--output=" + marker.string();

  for (const std::string& branch : {output, std::string("-p"), std::string("HEAD@{1}"), std::string("main..HEAD")}) {
    auto info = ok("git_get_session_info", {{"sandboxPath", path}, {"sessionBranch", branch}});
    EXPECT_EQ(info["isGitRepo"], true) << branch;
    EXPECT_TRUE(info["checkpoints"].empty()) << branch;
  }
  for (const std::string& branch : {std::string("-f"), std::string("--force"), output, std::string("--orphan=x"),
                                   std::string("main~0"), std::string("HEAD"), std::string("")}) {
    EXPECT_EQ(failure("git_session_end", {{"sandboxPath", path}, {"previousBranch", branch}, {"squash", false}}),
              "Invalid branch name: " + branch);
  }
  for (const std::string& hash : {std::string("--quiet"), std::string("-q"), std::string("HEAD~1"), std::string("abc"),
                                 std::string(65, 'a'), std::string("abcd;true")}) {
    EXPECT_EQ(failure("git_revert", {{"sandboxPath", path}, {"commitHash", hash}}), "Invalid commit hash: " + hash);
  }
  EXPECT_EQ(failure("git_session_start", {{"sandboxPath", path}, {"sessionId", "--x y"}}),
            "Invalid branch name: tx-session---x y");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(std::filesystem::exists(dir / "work.txt"));
  EXPECT_EQ(box.git(dir, {"branch", "--show-current"}), "tx-session-7\n");
}

}  // namespace
}  // namespace kestrune::commands::git_checkpoint
