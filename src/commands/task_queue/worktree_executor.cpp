#include "commands/task_queue/worktree_executor.h"

#include <system_error>

#include "base/logger.h"
#include "base/utf8.h"
#include "tx_git/run_git.h"
#include "tx_git/run_git_forms.h"

namespace kestrune::commands::task_queue {
namespace {

auto logger() { return base::logger_for("kestrune_lib::commands::task_queue"); }

}  // namespace

WorktreeExecutor::WorktreeExecutor(::task_queue::CodingAgentSettings settings, const std::filesystem::path& base_dir)
    : agent_(std::move(settings)) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(base_dir, error);
  base_dir_ = error ? base_dir : absolute.lexically_normal();
}

std::expected<::task_queue::TaskResult, std::string> WorktreeExecutor::execute(const ::task_queue::QueueTask& task,
                                                                               std::stop_token stop) const {
  // Ids come back from queue.json too: one that is not a plain folder name could point the
  // worktree (and its forced removal) anywhere.
  if (task.id.empty() || task.id == "." || task.id == ".." || task.id.find('/') != std::string::npos ||
      task.id.find('\0') != std::string::npos)
    return std::unexpected(std::string("Failed to create git worktree: task id is not a plain folder name"));
  const auto root = base_dir_ / ".task-queues";
  const std::string folder = base::to_utf8_lossy((root / task.id).string());
  const std::string branch = "tq-" + task.id;
  const std::string repo = base_dir_.string();
  std::error_code ignored;
  std::filesystem::create_directories(root, ignored);
  // The raw run: git's refusal is passed on as git wrote it, line end included.
  auto added = tx_git::run_git_with_env(repo, {"worktree", "add", "-b", branch, folder, "HEAD"}, "GIT_TERMINAL_PROMPT",
                                        "0");
  if (!added) return std::unexpected("Failed to create git worktree: " + added.error().message);
  if (added->exit_code != 0) return std::unexpected("git worktree add failed: " + base::to_utf8_lossy(added->err));
  auto copy = task;
  copy.working_dir = folder;
  auto outcome = agent_.execute(copy, std::move(stop));
  if (!outcome) {
    logger()->warn("Task {} failed \u2014 keeping worktree at {} for debugging", task.id, folder);
    return outcome;
  }
  (void)tx_git::run_git(repo, {"worktree", "remove", "--force", folder});
  (void)tx_git::run_git(repo, {"branch", "-D", branch});
  return outcome;
}

}  // namespace kestrune::commands::task_queue
