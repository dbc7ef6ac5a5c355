// The git panel's commands through the real dispatch, on repositories in a temporary HOME.
#include <gtest/gtest.h>

#include "commands/account_shell.h"
#include "support/git_sandbox.h"
#include "support/scoped_env.h"
#include "tx_git/checkpoint.h"
#include "tx_git/session.h"

namespace kestrune::commands::git_ops {
namespace {

using nlohmann::json;
using testing::GitSandbox;
namespace fs = std::filesystem;

class GitOpsCommands : public ::testing::Test {
 protected:
  GitSandbox box;
  testing::AccountShell app = testing::make_account_shell();

  json ok(std::string_view command, json args) {
    auto reply = app.invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.ok ? json::parse(reply.json) : json();
  }
  // The reply as sent, its members in the order they were written.
  std::string text(std::string_view command, json args) {
    auto reply = app.invoke(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
    return reply.json;
  }
  // The error text of a call that fails.
  std::string failure(std::string_view command, json args) {
    auto reply = app.invoke(command, std::move(args));
    EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
    auto error = json::parse(reply.json, nullptr, false);
    return error.is_string() ? error.get<std::string>() : reply.json;
  }
};

TEST_F(GitOpsCommands, StatusCommandsInsideAndOutsideARepository) {
  const auto dir = box.repo("r");
  fs::create_directories(dir / "sub");
  const std::string outside = box.home().string();
  EXPECT_EQ(ok("git_is_repo", {{"path", dir.string()}}), true);
  EXPECT_EQ(ok("git_is_repo", {{"path", (dir / "sub").string()}}), true);
  EXPECT_EQ(ok("git_is_repo", {{"path", (dir / ".git").string()}}), false);
  EXPECT_EQ(ok("git_is_repo", {{"path", outside}}), false);
  EXPECT_EQ(ok("git_is_repo", {{"path", outside + "/missing"}}), false);

  EXPECT_EQ(text("git_status", {{"repoPath", outside}}),
            R"({"modifiedCount":0,"stagedCount":0,"untrackedCount":0,"ahead":0,"behind":0})");
  EXPECT_EQ(text("git_enhanced_status", {{"repoPath", outside}}),
            R"({"branch":"","upstream":"","ahead":0,"behind":0,"staged":[],"unstaged":[],"untracked":[],)"
            R"("hasMergeConflicts":false,"conflictedFiles":[],"stashCount":0})");
  EXPECT_EQ(text("git_sync_status", {{"repoPath", outside}}),
            R"({"localBranch":"unknown","remoteBranch":"","ahead":0,"behind":0,"diverged":false,)"
            R"("remoteCommits":[],"localCommits":[],"lastFetch":"never"})");
  EXPECT_EQ(text("git_merge_status", {{"repoPath", outside}}),
            R"({"inProgress":false,"operationType":"none","currentStep":0,"totalSteps":0})");
  EXPECT_EQ(ok("git_diff", {{"repoPath", outside}}), json::array());
  EXPECT_TRUE(failure("git_current_branch", {{"repoPath", outside}})
                  .starts_with("Git command failed: git rev-parse --abbrev-ref HEAD \u2014 "));
  EXPECT_TRUE(failure("git_current_branch", {{"repoPath", outside + "/missing"}}).starts_with("IO error: "));
  EXPECT_EQ(ok("git_current_branch", {{"repoPath", dir.string()}}), "main");
  box.git(dir, {"checkout", "-q", "--detach"});
  EXPECT_EQ(ok("git_current_branch", {{"repoPath", dir.string()}}), "HEAD");

  EXPECT_EQ(ok("git_changed_files", {{"repoPath", dir.string()}, {"fromRef", "HEAD"}, {"toRef", "HEAD"}}),
            json::array());
  EXPECT_TRUE(failure("git_changed_files", {{"repoPath", dir.string()}, {"fromRef", "nope"}, {"toRef", "HEAD"}})
                  .starts_with("Git command failed: git diff --name-status -z --end-of-options nope..HEAD \u2014 "));
}

// A repository another user owns, with no safe.directory naming it, is one git refuses: the
// page's check, its status reads, a checkpoint and the session's start and end answer git's own
// reason (with the command that lets it in), from the top and from a folder below it, never "not a
// repository" or a clean tree, and no repository is made over it. Let in, it reads as it is.
TEST_F(GitOpsCommands, ARepositoryGitRefusesForItsOwnerAnswersGitsReason) {
  const auto dir = box.repo("theirs");
  box.write(dir, "README.md", "changed\n");
  fs::create_directories(dir / "src");
  const std::string repo = dir.string();
  testing::ScopedEnv env;
  testing::give_to_another_owner(dir, env);
  if (HasFatalFailure()) return;
  const auto as_git_sees_it = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "safe.directory=*"});
    return box.git(dir, std::move(args));
  };
  const std::string refs = as_git_sees_it({"for-each-ref"});

  for (const std::string& folder : {repo, (dir / "src").string()}) {
    SCOPED_TRACE(folder);
    const std::string refused = failure("git_is_repo", {{"path", folder}});
    EXPECT_TRUE(refused.contains("detected dubious ownership in repository at '" + repo + "'")) << refused;
    EXPECT_TRUE(refused.contains("git config --global --add safe.directory " + repo)) << refused;
    EXPECT_EQ(failure("git_status", {{"repoPath", folder}}), refused);
    EXPECT_EQ(failure("git_enhanced_status", {{"repoPath", folder}}), refused);
    EXPECT_EQ(failure("git_checkpoint_now", {{"sandboxPath", folder}, {"message", "m"}}), refused);
    EXPECT_EQ(failure("git_session_start", {{"sandboxPath", folder}, {"sessionId", "1"}}), refused);
    EXPECT_EQ(failure("git_session_end", {{"sandboxPath", folder}, {"previousBranch", "main"}, {"squash", true}}),
              refused);
  }
  EXPECT_FALSE(fs::exists(dir / "src" / ".git")) << "no repository made below it";
  EXPECT_EQ(as_git_sees_it({"for-each-ref"}), refs);
  EXPECT_EQ(as_git_sees_it({"status", "--porcelain"}), " M README.md\n");

  box.git(box.home(), {"config", "--global", "--add", "safe.directory", repo});
  EXPECT_EQ(ok("git_is_repo", {{"path", repo}}), true);
  EXPECT_EQ(ok("git_enhanced_status", {{"repoPath", repo}})["unstaged"],
            json::parse(R"([{"path":"README.md","status":"M"}])"));
  EXPECT_EQ(ok("git_status", {{"repoPath", repo}})["modifiedCount"], 1);
}

// A repository the user's settings keep from git is no plain folder either: a bare one under
// safe.bareRepository=explicit, from its top and from a folder inside it, and a work tree above
// a subfolder GIT_CEILING_DIRECTORIES stops git's search at. The page's check, its status reads,
// a checkpoint, the session's start and end and the arena's ensure_repo answer git's own error
// (with the repository it hides and the setting that hides it, where git's words alone say "not a
// git repository"), and no repository, no commit of the program's, is made inside it.
TEST_F(GitOpsCommands, ARepositoryTheUsersSettingsHideAnswersGitsWordsAndGetsNoneInside) {
  const fs::path bare = box.home() / "shared.git";
  fs::create_directories(bare);
  box.git(bare, {"init", "-q", "--bare"});
  box.git(box.home(), {"config", "--global", "safe.bareRepository", "explicit"});
  const fs::path work = box.repo("work");
  fs::create_directories(work / "src");
  testing::ScopedEnv env;
  env.set("GIT_CEILING_DIRECTORIES", work.string());
  const auto refs_of = [&](const fs::path& git_dir) {
    return box.git(box.home(), {"--git-dir=" + git_dir.string(), "for-each-ref"});
  };
  const std::string bare_refs = refs_of(bare);
  const std::string work_refs = refs_of(work / ".git");

  struct Row {
    fs::path folder;
    std::vector<std::string> said;  // what git's answer holds
  };
  const Row rows[] = {
      {bare, {"cannot use bare repository '" + bare.string() + "' (safe.bareRepository is 'explicit')"}},
      {bare / "refs", {"cannot use bare repository '" + bare.string() + "' (safe.bareRepository is 'explicit')"}},
      {work / "src",
       {"not a git repository", "inside the repository at '" + (work / ".git").string() + "'",
        "GIT_CEILING_DIRECTORIES"}},
  };
  for (const auto& row : rows) {
    const std::string folder = row.folder.string();
    SCOPED_TRACE(folder);
    const std::string refused = failure("git_is_repo", {{"path", folder}});
    for (const auto& words : row.said) EXPECT_TRUE(refused.contains(words)) << refused;
    EXPECT_EQ(failure("git_status", {{"repoPath", folder}}), refused);
    EXPECT_EQ(failure("git_enhanced_status", {{"repoPath", folder}}), refused);
    EXPECT_EQ(failure("git_checkpoint_now", {{"sandboxPath", folder}, {"message", "m"}}), refused);
    EXPECT_EQ(failure("git_session_start", {{"sandboxPath", folder}, {"sessionId", "1"}}), refused);
    EXPECT_EQ(failure("git_session_end", {{"sandboxPath", folder}, {"previousBranch", "main"}, {"squash", true}}),
              refused);
    const auto ensured = tx_git::ensure_repo(folder);
    ASSERT_FALSE(ensured) << *ensured;
    EXPECT_EQ(ensured.error().fmt(), refused);
    EXPECT_FALSE(fs::exists(row.folder / ".git")) << "no repository made inside it";
  }
  EXPECT_EQ(refs_of(bare), bare_refs);
  EXPECT_EQ(refs_of(work / ".git"), work_refs);

  env.unset("GIT_CEILING_DIRECTORIES");
  EXPECT_EQ(ok("git_is_repo", {{"path", (work / "src").string()}}), true);
}

// The page opened on a folder inside the work tree, as it uses the commands: each name the status
// lists, staged, unstaged, diffed and discarded by that name, is that file and only it.
TEST_F(GitOpsCommands, APageOnASubfolderActsOnWhatItLists) {
  const auto top = box.repo("r");
  box.commit(top, "src/index.ts", "top one\n", "top");
  box.commit(top, "web/src/index.ts", "web one\n", "web");
  box.write(top, "src/index.ts", "top two\n");
  box.write(top, "web/src/index.ts", "web two\n");
  box.write(top, "web/new.txt", "new\n");
  const json repo = {{"repoPath", (top / "web").string()}};
  const auto with = [&](json more) {
    json args = repo;
    args.update(more);
    return args;
  };
  ASSERT_EQ(ok("git_is_repo", {{"path", (top / "web").string()}}), true);
  const auto status = ok("git_enhanced_status", repo);
  EXPECT_EQ(status["unstaged"], json::parse(R"([{"path":"src/index.ts","status":"M"},)"
                                            R"({"path":"web/src/index.ts","status":"M"}])"));
  EXPECT_EQ(status["untracked"], json::parse(R"(["web/new.txt"])"));

  for (const auto& file : status["unstaged"]) {
    const std::string path = file["path"];
    SCOPED_TRACE(path);
    const std::string own_line = path.starts_with("web") ? "+web two" : "+top two";
    const std::string diff = ok("git_file_diff", with({{"filePath", path}, {"staged", false}}));
    EXPECT_TRUE(diff.contains(own_line) && diff.contains("b/" + path)) << diff;
    EXPECT_EQ(ok("git_stage", with({{"filePaths", {path}}})), nullptr);
    EXPECT_EQ(box.git(top, {"diff", "--cached", "--name-only"}), path + "\n");
    EXPECT_EQ(ok("git_unstage", with({{"filePaths", {path}}})), nullptr);
    EXPECT_EQ(box.git(top, {"diff", "--cached", "--name-only"}), "");
  }
  EXPECT_EQ(ok("git_discard_changes", with({{"filePaths", {"src/index.ts", "web/new.txt"}}})), nullptr);
  EXPECT_EQ(box.git(top, {"status", "--porcelain"}), " M web/src/index.ts\n");
}

TEST_F(GitOpsCommands, StageCommitAndReadTheHistory) {
  const auto dir = box.repo("r");
  const std::string repo = dir.string();
  box.write(dir, "a.txt", "a\n");
  EXPECT_EQ(ok("git_stage", {{"repoPath", repo}, {"filePaths", {"a.txt"}}}), nullptr);
  const auto status = ok("git_enhanced_status", {{"repoPath", repo}});
  EXPECT_EQ(status["staged"], json::parse(R"([{"path":"a.txt","status":"A"}])"));

  const auto empty = ok("git_commit", {{"repoPath", repo}, {"message", ""}});
  EXPECT_EQ(empty["success"], false);
  const auto made = ok("git_commit", {{"repoPath", repo}, {"message", "add a | b"}});
  EXPECT_EQ(made["success"], true);
  EXPECT_EQ(made["sha"].get<std::string>().substr(0, made["shortSha"].get<std::string>().size()), made["shortSha"]);
  const auto nothing = ok("git_commit", {{"repoPath", repo}, {"message", "again"}});
  EXPECT_EQ(nothing["success"], false);
  EXPECT_TRUE(nothing["sha"].is_null());

  const auto log = ok("git_log", {{"repoPath", repo}});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["message"], "add a | b");
  EXPECT_EQ(ok("git_log", {{"repoPath", repo}, {"limit", 0}}), json::array());
  const auto graph = ok("git_log_graph", {{"repoPath", repo}, {"limit", nullptr}});
  ASSERT_EQ(graph.size(), 2u);
  EXPECT_EQ(graph[0]["refs"], json::array({"HEAD -> main"}));
  EXPECT_EQ(graph[1]["parents"], json::array());
  const auto detail = text("git_show_commit", {{"repoPath", repo}, {"sha", log[0]["sha"]}});
  EXPECT_NE(detail.find(R"("files":[{"filePath":"a.txt","status":"M","additions":1,"deletions":0}])"),
            std::string::npos);
  EXPECT_TRUE(failure("git_show_commit", {{"repoPath", repo}, {"sha", "nope"}}).starts_with("Git command failed: "));
  EXPECT_NE(ok("git_commit_file_diff", {{"repoPath", repo}, {"sha", log[0]["sha"]}, {"filePath", "a.txt"}})
                .get<std::string>()
                .find("+a"),
            std::string::npos);
  EXPECT_EQ(ok("git_commit_file_diff", {{"repoPath", repo}, {"sha", log[1]["sha"]}, {"filePath", "README.md"}}), "");
  box.write(dir, "u.txt", "u");
  EXPECT_EQ(ok("git_file_diff", {{"repoPath", repo}, {"filePath", "u.txt"}, {"staged", false}}),
            "--- /dev/null\n+++ b/u.txt\n@@ -0,0 +1 @@\n+[new untracked file]");
  EXPECT_NE(failure("git_file_diff", {{"repoPath", repo}, {"filePath", "u.txt"}}).find("staged"), std::string::npos);
}

TEST_F(GitOpsCommands, BranchCommandsConfirmInTheirOwnWords) {
  const auto dir = box.repo("r");
  const std::string repo = dir.string();
  EXPECT_EQ(ok("git_create_branch", {{"repoPath", repo}, {"branchName", "feat"}}), "Switched to new branch 'feat'");
  EXPECT_TRUE(failure("git_create_branch", {{"repoPath", repo}, {"branchName", "feat"}})
                  .starts_with("Git command failed: git checkout -b feat \u2014 "));
  EXPECT_EQ(ok("git_checkout_branch", {{"repoPath", repo}, {"branchName", "main"}}), "Switched to branch 'main'");
  EXPECT_EQ(ok("git_rename_branch", {{"repoPath", repo}, {"oldName", "feat"}, {"newName", "feature"}}),
            "Renamed branch 'feat' to 'feature'");
  box.git(dir, {"checkout", "-q", "feature"});
  box.commit(dir, "f.txt", "f", "unmerged");
  box.git(dir, {"checkout", "-q", "main"});
  EXPECT_NE(failure("git_delete_branch", {{"repoPath", repo}, {"branchName", "feature"}}).find("force"),
            std::string::npos);
  EXPECT_TRUE(failure("git_delete_branch", {{"repoPath", repo}, {"branchName", "feature"}, {"force", false}})
                  .starts_with("Git command failed: git branch -d --end-of-options feature \u2014 "));
  EXPECT_EQ(ok("git_delete_branch", {{"repoPath", repo}, {"branchName", "feature"}, {"force", true}}),
            "Deleted branch 'feature'");
  EXPECT_EQ(text("git_branches", {{"repoPath", repo}}), R"([{"name":"main","isCurrent":true,"isRemote":false}])");

  // Switching never checks out paths: a file's name is no branch, and the change stays.
  box.write(dir, "README.md", "local edit\n");
  EXPECT_TRUE(failure("git_checkout_branch", {{"repoPath", repo}, {"branchName", "README.md"}})
                  .starts_with("Git command failed: git switch --end-of-options README.md \u2014 "));
  box.git(dir, {"tag", "v1"});
  EXPECT_FALSE(app.invoke("git_checkout_branch", {{"repoPath", repo}, {"branchName", "v1"}}).ok);
  std::ifstream in(dir / "README.md");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "local edit\n");
}

TEST_F(GitOpsCommands, TagsRemotesStashesResetAndCherryPick) {
  const auto dir = box.clone_with_origin("work");
  const std::string repo = dir.string();
  EXPECT_EQ(ok("git_tag_create", {{"repoPath", repo}, {"name", "v1"}, {"message", "rel | one"}}), "Created tag 'v1'");
  const auto tags = ok("git_tag_list", {{"repoPath", repo}});
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0]["message"], "rel | one");
  EXPECT_EQ(ok("git_tag_delete", {{"repoPath", repo}, {"name", "v1"}}), "Deleted tag 'v1'");
  EXPECT_TRUE(failure("git_tag_delete", {{"repoPath", repo}, {"name", "v1"}}).starts_with("Git command failed: "));
  EXPECT_EQ(ok("git_tag_list", {{"repoPath", box.home().string()}}), json::array());
  const auto remotes = ok("git_remote_list", {{"repoPath", repo}});
  ASSERT_EQ(remotes.size(), 1u);
  EXPECT_EQ(remotes[0]["fetchUrl"], (box.home() / "work.git").string());
  EXPECT_EQ(ok("git_fetch", {{"repoPath", repo}}), "");
  EXPECT_EQ(ok("git_fetch", {{"repoPath", repo}, {"remote", "origin"}, {"prune", true}}), "");
  EXPECT_EQ(ok("git_push", {{"repoPath", repo}})["message"], "Nothing to push");
  box.commit(dir, "x", "x", "x");
  const auto pushed = text("git_push", {{"repoPath", repo}});
  EXPECT_EQ(pushed, R"j({"success":true,"message":"Pushed 1 commit(s)","branch":"main","commitsPushed":1})j");
  EXPECT_NE(ok("git_pull", {{"repoPath", repo}}).get<std::string>().find("up to date"), std::string::npos);

  box.write(dir, "README.md", "stash me\n");
  EXPECT_EQ(ok("git_stash_save", {{"repoPath", repo}, {"message", ""}}), "Stash saved");
  const auto stashes = ok("git_stash_list", {{"repoPath", repo}});
  ASSERT_EQ(stashes.size(), 1u);
  EXPECT_EQ(stashes[0]["index"], 0);
  EXPECT_EQ(ok("git_stash_apply", {{"repoPath", repo}, {"index", 0}}), "Applied stash@{0}");
  EXPECT_EQ(ok("git_stash_drop", {{"repoPath", repo}, {"index", 0}}), "Dropped stash@{0}");
  EXPECT_NE(failure("git_stash_drop", {{"repoPath", repo}, {"index", -1}}).find("index"), std::string::npos);
  EXPECT_EQ(ok("git_discard_changes", {{"repoPath", repo}, {"filePaths", {"README.md"}}}), nullptr);

  EXPECT_EQ(failure("git_reset", {{"repoPath", repo}, {"target", "HEAD"}, {"mode", "Hard"}}),
            "Invalid reset mode: Hard. Must be soft, mixed, or hard.");
  const auto head = ok("git_log", {{"repoPath", repo}, {"limit", 1}})[0]["sha"].get<std::string>();
  EXPECT_EQ(ok("git_reset", {{"repoPath", repo}, {"target", "HEAD~1"}, {"mode", "hard"}}), "Reset to HEAD~1 (hard)");
  EXPECT_EQ(ok("git_cherry_pick", {{"repoPath", repo}, {"commitSha", head}, {"noCommit", nullptr}}),
            "Cherry-picked " + head);
  EXPECT_EQ(ok("git_log", {{"repoPath", repo}, {"limit", 1}})[0]["message"], "x");
}

TEST_F(GitOpsCommands, RebaseBlameAndCheckpoints) {
  const auto dir = box.repo("r");
  const std::string repo = dir.string();
  const auto base = ok("git_log", {{"repoPath", repo}})[0]["sha"];
  box.commit(dir, "a", "a\n", "a");
  box.commit(dir, "b", "b\n", "b");
  const auto log = ok("git_log", {{"repoPath", repo}});
  const auto result =
      ok("git_rebase_interactive", {{"repoPath", repo},
                                    {"baseSha", base},
                                    {"actions",
                                     {{{"sha", log[1]["sha"]}, {"action", "pick"}},
                                      {{"sha", log[0]["sha"]}, {"action", "fixup"}, {"newMessage", nullptr}}}}});
  EXPECT_EQ(result["success"], true) << result;
  EXPECT_EQ(ok("git_log", {{"repoPath", repo}}).size(), 2u);
  EXPECT_EQ(failure("git_rebase_interactive",
                    {{"repoPath", repo}, {"baseSha", base}, {"actions", {{{"sha", "x\ny"}, {"action", "pick"}}}}}),
            "Invalid rebase step: x\ny");
  EXPECT_NE(failure("git_rebase_interactive", {{"repoPath", repo}, {"baseSha", base}, {"actions", {{{"sha", "ab"}}}}})
                .find("action"),
            std::string::npos);
  EXPECT_TRUE(
      failure("git_rebase_continue", {{"repoPath", repo}}).starts_with("Git command failed: git rebase --continue"));
  EXPECT_TRUE(failure("git_rebase_abort", {{"repoPath", repo}}).starts_with("Git command failed: git rebase --abort"));

  const auto blamed = ok("git_blame", {{"repoPath", repo}, {"filePath", "a"}, {"startLine", 1}, {"endLine", 1}});
  ASSERT_EQ(blamed.size(), 1u);
  EXPECT_EQ(blamed[0]["author"], "Tess Ter");
  EXPECT_EQ(blamed[0]["date"], "2024-03-07T14:05Z");
  EXPECT_EQ(blamed[0]["content"], "a");
  EXPECT_TRUE(failure("git_blame", {{"repoPath", repo}, {"filePath", "missing"}}).starts_with("Git command failed: "));

  EXPECT_EQ(ok("git_list_agent_checkpoints", {{"repoPath", repo}}), json::array());
  box.git(dir, {"checkout", "-q", "-b", "tx-session-s1"});
  box.commit(dir, "c", "c", "tx-agent: step-1 \u2014 wrote c");
  box.commit(dir, "d", "d", "plain commit");
  // The panel's own markers: a "grok-session-" branch and the commits marked "grok-agent:" on it.
  box.git(dir, {"checkout", "-q", "-b", "grok-session-g1"});
  box.commit(dir, "e", "e", "grok-agent: checkpoint e");
  box.commit(dir, "f", "f", "body marked\n\ngrok-agent: checkpoint f");
  box.git(dir, {"checkout", "-q", "-b", "grok-sessions"});
  box.commit(dir, "g", "g", "grok-agent: not on a session branch");
  box.git(dir, {"checkout", "-q", "-b", "other"});
  const auto checkpoints = ok("git_list_agent_checkpoints", {{"repoPath", repo}});
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& checkpoint : checkpoints)
    listed.emplace_back(checkpoint["sessionBranch"], checkpoint["message"]);
  std::ranges::sort(listed);
  // The grok branch reaches the tx checkpoint too, but only its own family's marker counts there;
  // the tx checkpoint is listed once, under the current branch, which also reaches it.
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                        {"grok-session-g1", "body marked"},
                        {"grok-session-g1", "grok-agent: checkpoint e"},
                        {"other", "tx-agent: step-1 \u2014 wrote c"}}));
}

// An agent run without a session branch commits its checkpoints on the branch checked out; the
// panel lists them there, each commit once however many branches reach it.
TEST_F(GitOpsCommands, ListsTheCheckpointsAnAgentRunLeftOnAnyBranch) {
  const auto dir = box.repo("r");
  const std::string repo = dir.string();
  const auto listed = [&] {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& checkpoint : ok("git_list_agent_checkpoints", {{"repoPath", repo}}))
      found.emplace_back(checkpoint["sessionBranch"], checkpoint["message"]);
    std::ranges::sort(found);
    return found;
  };
  using Listing = std::vector<std::pair<std::string, std::string>>;
  const std::string on_main = "tx-agent: execute_command \u2014 echo $HOME";
  box.write(dir, "README.md", "the user's own edit\n");
  ASSERT_TRUE(tx_git::checkpoint_commit(repo, "execute_command", "echo $HOME"));
  // Everything is staged for it, the user's unstaged edit too.
  EXPECT_EQ(box.git(dir, {"show", "--name-only", "--format=%s", "HEAD"}), on_main + "\n\nREADME.md\n");
  EXPECT_EQ(listed(), (Listing{{"main", on_main}}));

  box.git(dir, {"checkout", "-q", "-b", "feature"});
  box.write(dir, "f.txt", "f");
  ASSERT_TRUE(tx_git::checkpoint_commit(repo, "write_file", "f.txt"));
  box.git(dir, {"checkout", "-q", "main"});
  EXPECT_EQ(listed(), (Listing{{"feature", "tx-agent: write_file \u2014 f.txt"}, {"main", on_main}}));

  box.git(dir, {"checkout", "-q", "-b", "tx-session-s1"});
  box.write(dir, "s.txt", "s");
  ASSERT_TRUE(tx_git::checkpoint_commit(repo, "manual", "in the session"));
  box.git(dir, {"checkout", "-q", "main"});
  EXPECT_EQ(listed(), (Listing{{"feature", "tx-agent: write_file \u2014 f.txt"},
                               {"main", on_main},
                               {"tx-session-s1", "tx-agent: manual \u2014 in the session"}}));
  // A remote-tracking branch adds nothing.
  box.git(dir, {"update-ref", "refs/remotes/origin/feature", "feature"});
  EXPECT_EQ(listed().size(), 3U);
}

TEST_F(GitOpsCommands, ContinueAndAbortARebaseStoppedOnAConflict) {
  const auto dir = box.repo("r");
  const std::string repo = dir.string();
  box.git(dir, {"checkout", "-q", "-b", "topic"});
  box.commit(dir, "README.md", "topic\n", "topic change");
  box.git(dir, {"checkout", "-q", "main"});
  box.commit(dir, "README.md", "main\n", "main change");
  box.git(dir, {"checkout", "-q", "topic"});
  const auto start_rebase = [&] {
    process::RunOptions options;
    options.working_dir = repo;
    auto ran = process::run("git", std::vector<std::string>{"rebase", "main"}, options);
    ASSERT_TRUE(ran && !ran->succeeded());
  };

  start_rebase();
  EXPECT_EQ(text("git_merge_status", {{"repoPath", repo}}),
            R"({"inProgress":true,"operationType":"rebase","currentStep":1,"totalSteps":1})");
  EXPECT_EQ(ok("git_enhanced_status", {{"repoPath", repo}})["conflictedFiles"], json::array({"README.md"}));
  EXPECT_EQ(ok("git_rebase_abort", {{"repoPath", repo}}), "Rebase aborted");
  EXPECT_EQ(ok("git_merge_status", {{"repoPath", repo}})["operationType"], "none");

  start_rebase();
  box.write(dir, "README.md", "both\n");
  ok("git_stage", {{"repoPath", repo}, {"filePaths", {"README.md"}}});
  EXPECT_EQ(ok("git_rebase_continue", {{"repoPath", repo}}), "Rebase continued");  // no editor opens
  EXPECT_EQ(ok("git_merge_status", {{"repoPath", repo}})["operationType"], "none");
  EXPECT_EQ(ok("git_log", {{"repoPath", repo}, {"limit", 1}})[0]["message"], "topic change");
}

// Whatever commit.cleanup the user keeps, a commit of git's own message (the squash of the page's
// rebase, the commit a rebase continued after a stop makes) holds no comment line of git's: the
// user's messages as git leaves them with no setting. A commit the rebase only picks keeps its
// message as the user's setting leaves it ("strip" takes its "#" line out, as git does there).
TEST_F(GitOpsCommands, ARebaseCommitsNoCommentLineUnderAnyCommitCleanup) {
  struct Row {
    const char* cleanup;  // "" for none
    bool verbose;         // commit.verbose, which puts a diff below the message handed over
  };
  const Row rows[] = {{"", false},         {"whitespace", false}, {"scissors", false},
                      {"verbatim", false}, {"strip", false},      {"whitespace", true}};
  int round = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.cleanup) + (row.verbose ? " verbose" : ""));
    const auto dir = box.repo("r" + std::to_string(round++));
    const std::string repo = dir.string();
    if (*row.cleanup) box.git(dir, {"config", "commit.cleanup", row.cleanup});
    if (row.verbose) box.git(dir, {"config", "commit.verbose", "true"});
    const auto head = [&](const std::string& rev) {
      std::string hash = box.git(dir, {"rev-parse", rev});
      hash.pop_back();
      return hash;
    };
    const auto message = [&](const std::string& rev) { return box.git(dir, {"log", "-1", "--format=%B", rev}); };
    const std::string base = head("HEAD");
    box.commit(dir, "a.txt", "a\n", "add a\n\nwhy a");
    box.commit(dir, "b.txt", "b\n", "add b\n\n#12 is why b");
    box.commit(dir, "c.txt", "c\n", "add c\n\nwhy c");
    const json steps = {{{"sha", head("HEAD~1")}, {"action", "pick"}},
                        {{"sha", head("HEAD~2")}, {"action", "pick"}},
                        {{"sha", head("HEAD")}, {"action", "squash"}}};
    const auto rebased = ok("git_rebase_interactive", {{"repoPath", repo}, {"baseSha", base}, {"actions", steps}});
    EXPECT_EQ(rebased["success"], true) << rebased;
    EXPECT_EQ(message("HEAD"), "add a\n\nwhy a\n\nadd c\n\nwhy c\n\n");
    EXPECT_EQ(message("HEAD~1"), std::string(row.cleanup) == "strip" ? "add b\n\n" : "add b\n\n#12 is why b\n\n");
    EXPECT_EQ(head("HEAD~2"), base);

    box.git(dir, {"checkout", "-q", "-b", "topic"});
    box.commit(dir, "README.md", "topic\n", "topic change\n\nwhy topic");
    box.git(dir, {"checkout", "-q", "main"});
    box.commit(dir, "README.md", "main\n", "main change");
    box.git(dir, {"checkout", "-q", "topic"});
    process::RunOptions options;
    options.working_dir = repo;
    auto stopped = process::run("git", std::vector<std::string>{"rebase", "main"}, options);
    ASSERT_TRUE(stopped && !stopped->succeeded());
    box.write(dir, "README.md", "both\n");
    ok("git_stage", {{"repoPath", repo}, {"filePaths", {"README.md"}}});
    EXPECT_EQ(ok("git_rebase_continue", {{"repoPath", repo}}), "Rebase continued");
    EXPECT_EQ(message("HEAD"), "topic change\n\nwhy topic\n\n");
  }
}

TEST_F(GitOpsCommands, ScanReposUnderRootsAndHome) {
  box.repo("Projects/one");
  box.repo("code/two", false);
  const auto found = ok("git_scan_repos", json::object());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["name"], "one");
  EXPECT_EQ(found[0]["path"], (box.home() / "Projects" / "one").string());
  EXPECT_EQ(found[1]["lastCommitDate"], "");
  EXPECT_EQ(ok("git_scan_repos", {{"rootPaths", json::array()}}), json::array());
  const auto listed =
      ok("git_scan_repos", {{"rootPaths", {"~/Projects", "~/Projects", "/no/such/root"}}, {"maxDepth", 0}});
  EXPECT_EQ(listed.size(), 2u);  // overlapping roots keep their duplicates
  EXPECT_EQ(ok("git_scan_repos", {{"rootPaths", {"~"}}, {"maxDepth", 0}}), json::array());
}

}  // namespace
}  // namespace kestrune::commands::git_ops
