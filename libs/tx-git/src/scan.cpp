#include "tx_git/scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "tx_git/run_git_forms.h"

namespace tx_git {
namespace {

constexpr std::array<std::string_view, 14> kSkipped = {"node_modules", "target", "vendor", "dist",        "build",
                                                       "__pycache__",  "venv",   "Pods",   "DerivedData", "Library",
                                                       "Applications", "Movies", "Music",  "Pictures"};

using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
  std::uint32_t limit;
  std::set<FolderId> entered;
  std::vector<GitRepoInfo> found;
};

bool stat_folder(const std::string& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void scan_dir(const std::string& folder, std::uint32_t depth, Walk& walk) {
  if (depth > walk.limit) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const auto& raw : names) {
    if (raw == "." || raw == "..") continue;
    const std::string path = folder.ends_with('/') ? folder + raw : folder + "/" + raw;
    struct stat info {};
    if (!stat_folder(path, info)) continue;
    const std::string name = kestrune::base::to_utf8_lossy(raw);
    if (name.starts_with('.') || std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end()) continue;
    struct stat git_info {};
    const bool repository = stat_folder(path + "/.git", git_info);
    if (!repository && depth + 1 > walk.limit) continue;
    // Links are followed, so a link back up the tree would walk the same folders again.
    if (!walk.entered.insert({info.st_dev, info.st_ino}).second) continue;
    if (repository)
      walk.found.push_back(describe_repo(kestrune::base::to_utf8_lossy(path), name));
    else
      scan_dir(path, depth + 1, walk);
  }
}

}  // namespace

GitRepoInfo describe_repo(const std::string& path, std::string name) {
  GitRepoInfo repo;
  repo.path = path;
  repo.name = std::move(name);
  repo.current_branch = run_git_trimmed(path, {"branch", "--show-current"}).value_or("unknown");
  const auto changes = run_git_trimmed(path, {"status", "--porcelain"});
  repo.has_changes = changes && !changes->empty();
  repo.remote_url = run_git_trimmed(path, {"remote", "get-url", "origin"}).value_or("");
  repo.last_commit_date = run_git_trimmed(path, {"log", "-1", "--format=%aI"}).value_or("");
  return repo;
}

std::vector<GitRepoInfo> scan_repos(std::string_view root, std::uint32_t max_depth) {
  Walk walk{max_depth, {}, {}};
  const std::string start(root);
  struct stat info {};
  if (stat_folder(start, info)) walk.entered.insert({info.st_dev, info.st_ino});
  scan_dir(start, 0, walk);
  std::stable_sort(walk.found.begin(), walk.found.end(),
                   [](const GitRepoInfo& a, const GitRepoInfo& b) { return a.last_commit_date > b.last_commit_date; });
  return std::move(walk.found);
}

}  // namespace tx_git
