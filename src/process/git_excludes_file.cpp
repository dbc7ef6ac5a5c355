#include "process/git_excludes_file.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "process/child_process.h"
#include "process/git_repository_env.h"

namespace kestrune::process {
namespace fs = std::filesystem;
namespace {

// git's default: $XDG_CONFIG_HOME/git/ignore when that is set and not empty, else
// $HOME/.config/git/ignore when HOME is set.
fs::path default_excludes_file() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
    return fs::path(xdg) / "git" / "ignore";
  if (const char* home = std::getenv("HOME"); home != nullptr) return fs::path(std::string(home) + "/.config/git/ignore");
  return {};
}

}  // namespace

fs::path global_excludes_file(const fs::path& repo_root) {
  RunOptions options;
  options.working_dir = repo_root.string();
  options.timeout = std::chrono::seconds(10);
  options.output_cap = 64 * 1024;
  // The configuration of the repository at `repo_root`, not of one an inherited GIT_DIR names.
  without_inherited_repository(options);
  // "-z" ends the value with a NUL, so no character of a path is taken for its end.
  const std::vector<std::string> args{"config", "-z", "--path", "--get", "core.excludesFile"};
  const auto run = process::run("git", args, options);
  // Not set (status 1), git missing or unable to read its configuration: git's default.
  if (!run || !run->succeeded() || run->out.truncated) return default_excludes_file();
  std::string value = run->out.bytes;
  if (const auto end = value.find('\0'); end != std::string::npos) value.resize(end);
  if (value.empty()) return {};  // git looks for no file then
  const fs::path path(value);
  return path.is_absolute() ? path : repo_root / path;
}

}  // namespace kestrune::process
