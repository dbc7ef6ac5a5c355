// The worktree executor on real repositories with the fake agent: a worktree and branch per task,
// removed after a success, kept after a failure, and git's refusal when the task runs again.
#include <gtest/gtest.h>

#include "commands/task_queue/worktree_executor.h"
#include "support/git_sandbox.h"
#include "task-queue/queue_test_support.h"

namespace kestrune::commands::task_queue {
namespace {

using ::task_queue::QueueTask;
using ::task_queue::testing::FakeAgent;

// Runs the executor against a real git repository and checks three things after each run: the
// result, the folder named by the task id under .task-queues, and the branch "tq-" plus that id.
// Each test builds its own Repo, so no worktree or branch carries over between tests. Its members
// are built in the order declared, which matters because dir comes from git and executor takes
// dir.
struct Repo {
  testing::GitSandbox git;
  std::filesystem::path dir = git.repo("repo");
  FakeAgent agent;  // after the sandbox: the fake is first on PATH
  WorktreeExecutor executor{{"claude", {}, true}, dir};

  // git prints nothing when no branch matches the name, so any output means that the branch
  // exists.
  bool has_branch(const std::string& name) {
    return !git.git(dir, {"branch", "--list", name}).empty();
  }
};

TEST(WorktreeExecutor, RunsInAFreshWorktreeAndRemovesItAfterASuccess) {
  Repo repo;
  auto task = QueueTask::create("work", "/somewhere/else", 0, 0, {});
  const auto folder = repo.dir / ".task-queues" / task.id;
  auto result = repo.executor.execute(task, {});
  ASSERT_TRUE(result) << result.error();
  // The agent must have run in the worktree under the resolved base, not in the task's own
  // "/somewhere/else", which the task still names afterwards.
  EXPECT_EQ(repo.agent.folder(), std::filesystem::canonical(repo.dir).string() + "/.task-queues/" + task.id);
  EXPECT_EQ(task.working_dir, "/somewhere/else");
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_FALSE(repo.has_branch("tq-" + task.id));
}

TEST(WorktreeExecutor, KeepsAFailedWorktreeAndGitRefusesTheNextAdd) {
  Repo repo;
  auto task = QueueTask::create("@exit2", std::nullopt, 0, 0, {});
  auto result = repo.executor.execute(task, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "claude exited exit status: 2: boom\n");
  EXPECT_TRUE(std::filesystem::is_directory(repo.dir / ".task-queues" / task.id));
  EXPECT_TRUE(repo.has_branch("tq-" + task.id));

  // The same task has the same id, so its folder and branch names are those the failed run left
  // behind.
  result = repo.executor.execute(task, {});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("git worktree add failed: ")) << result.error();
  EXPECT_NE(result.error().find("tq-" + task.id), std::string::npos) << result.error();
  EXPECT_TRUE(result.error().ends_with("\n")) << "git's own words, untrimmed: " << result.error();
}

TEST(WorktreeExecutor, AFileInTheWayOfTheRootFailsInGit) {
  Repo repo;
  // The stream is a temporary, closed at the end of this statement, so a plain file already stands
  // where the root folder would go when the executor runs.
  std::ofstream(repo.dir / ".task-queues") << "x";
  auto result = repo.executor.execute(QueueTask::create("work", std::nullopt, 0, 0, {}), {});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("git worktree add failed: ")) << result.error();
}

TEST(WorktreeExecutor, AnIdThatIsNoPlainFolderNameIsRefusedBeforeGit) {
  Repo repo;
  // Joined to a base path, "/etc" replaces it, the two with ".." climb out of the root, and "a/b"
  // names a folder inside another.
  for (const std::string id : {"/etc", "../outside", "..", "a/b"}) {
    auto task = QueueTask::create("work", std::nullopt, 0, 0, {});
    task.id = id;
    auto result = repo.executor.execute(task, {});
    ASSERT_FALSE(result) << id;
    EXPECT_EQ(result.error(), "Failed to create git worktree: task id is not a plain folder name");
  }
  EXPECT_FALSE(std::filesystem::exists(repo.dir / ".task-queues"));
  EXPECT_TRUE(repo.agent.arguments().empty());
}

TEST(WorktreeExecutor, ARelativeBaseIsTakenFromTheCurrentFolder) {
  Repo repo;
  const auto before = std::filesystem::current_path();
  // The current folder is changed only while the executor is built. Since execute runs after it is
  // restored, "repo" must have been resolved in the constructor.
  std::filesystem::current_path(repo.dir.parent_path());
  WorktreeExecutor relative({"claude", {}, true}, "repo");
  std::filesystem::current_path(before);
  auto task = QueueTask::create("work", std::nullopt, 0, 0, {});
  ASSERT_TRUE(relative.execute(task, {}));
  EXPECT_EQ(repo.agent.folder(), std::filesystem::canonical(repo.dir).string() + "/.task-queues/" + task.id);
}

}  // namespace
}  // namespace kestrune::commands::task_queue
