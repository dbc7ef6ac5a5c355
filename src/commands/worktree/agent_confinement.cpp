#include "commands/worktree/agent_confinement.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kestrune::commands::worktree {
namespace {

namespace fs = std::filesystem;

// The repository folder a worktree's ".git" file names ("gitdir: <repo>/.git/worktrees/<name>").
std::string common_git_dir(std::string_view worktree) {
  std::ifstream in(fs::path(worktree) / ".git");
  std::string line;
  if (!in || !std::getline(in, line) || !line.starts_with("gitdir: ")) return {};
  const fs::path gitdir(line.substr(8));
  if (!gitdir.is_absolute() || gitdir.parent_path().filename() != "worktrees") return {};
  const fs::path common = gitdir.parent_path().parent_path();
  std::error_code error;
  return fs::is_directory(common, error) ? common.string() : std::string();
}

}  // namespace

std::vector<std::string> confined_options(std::string_view worktree, std::string_view hidden) {
  process::Confinement where;
  where.workspace = std::string(worktree);
  where.hidden_home = std::string(hidden);
  where.network = true;
  if (auto common = common_git_dir(worktree); !common.empty()) where.visible.push_back(std::move(common));
  where.read_only_inside.push_back((fs::path(worktree) / ".git").string());
  return process::confined_options(where);
}

}  // namespace kestrune::commands::worktree
