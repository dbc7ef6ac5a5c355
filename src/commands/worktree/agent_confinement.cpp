#include "commands/worktree/agent_confinement.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "process/child_process.h"

namespace kestrune::commands::worktree {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrivateHome = "/tmp/home";

bool folder_exists(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The repository folder a worktree's ".git" file names ("gitdir: <repo>/.git/worktrees/<name>").
std::string common_git_dir(std::string_view worktree) {
  std::ifstream in(fs::path(worktree) / ".git");
  std::string line;
  if (!in || !std::getline(in, line) || !line.starts_with("gitdir: ")) return {};
  const fs::path gitdir(line.substr(8));
  if (!gitdir.is_absolute() || gitdir.parent_path().filename() != "worktrees") return {};
  const fs::path common = gitdir.parent_path().parent_path();
  return folder_exists(common) ? common.string() : std::string();
}

}  // namespace

std::vector<std::string> confined_arguments(std::string_view worktree, std::string_view hidden,
                                            std::string_view program, const std::vector<std::string>& args) {
  const std::string tree(worktree);
  std::vector<std::string> out = {"--die-with-parent", "--new-session", "--unshare-all", "--share-net",
                                  "--ro-bind",         "/",             "/",             "--dev",
                                  "/dev",              "--proc",        "/proc"};
  // Users' files give way to empty read-only folders; the temporary folders to private ones.
  std::vector<std::string> emptied;
  for (std::string_view folder : {"/home", "/root", "/run/user", "/mnt", "/media", "/srv"}) {
    if (folder_exists(fs::path(folder))) emptied.emplace_back(folder);
  }
  const fs::path home(hidden);
  if (home.is_absolute() && home != "/" && folder_exists(home)) emptied.push_back(home.string());
  // The temporary folders first: a HOME inside one is emptied within the private copy.
  for (std::string_view folder : {"/tmp", "/var/tmp"}) out.insert(out.end(), {"--tmpfs", std::string(folder)});
  for (const auto& folder : emptied) out.insert(out.end(), {"--tmpfs", folder});
  out.insert(out.end(), {"--dir", std::string(kPrivateHome)});
  if (auto common = common_git_dir(tree); !common.empty()) out.insert(out.end(), {"--ro-bind", common, common});
  out.insert(out.end(), {"--bind", tree, tree});
  // The link to the repository's git folder: rewritten, it would point git elsewhere.
  if (std::error_code error; fs::exists(fs::path(tree) / ".git", error)) {
    const std::string link = (fs::path(tree) / ".git").string();
    out.insert(out.end(), {"--ro-bind", link, link});
  }
  // After the binds, so the worktree below one of them stays writable.
  for (const auto& folder : emptied) out.insert(out.end(), {"--remount-ro", folder});
  out.insert(out.end(), {"--setenv", "HOME", std::string(kPrivateHome), "--setenv", "TMPDIR", "/tmp", "--chdir", tree,
                         "--", std::string(program)});
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

bool confinement_available() {
  static const bool available = [] {
    process::RunOptions options;
    options.timeout = std::chrono::seconds(20);
    const char* home = std::getenv("HOME");
    std::error_code error;
    const auto probe = fs::temp_directory_path(error);
    if (error) return false;
    auto ran = process::run("bwrap", confined_arguments(probe.string(), home ? home : "", "true", {}), options);
    return ran && ran->succeeded();
  }();
  return available;
}

}  // namespace kestrune::commands::worktree
