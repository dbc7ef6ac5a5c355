#include "tx_git/clone.h"

#include <vector>

#include "runtime/task_pool.h"
#include "tx_git/run_git_forms.h"

namespace tx_git {

CloneResult clone_repository(std::string_view url, std::string_view target_dir, std::chrono::milliseconds timeout) {
  if (url.starts_with('-')) return std::unexpected("refusing to clone a URL that begins with \"-\"");
  // "--" ends git's options, so neither the URL nor the folder can be taken for one.
  const std::vector<std::string> args = {"clone", "--", std::string(url), std::string(target_dir)};
  kestrune::process::RunOptions options;
  options.timeout = timeout;
  add_quiet_git_env(options);
  return kestrune::process::run("git", args, options);
}

std::future<CloneResult> start_clone(std::string url, std::string target_dir) {
  return kestrune::runtime::spawn_blocking_with_result(
      [url = std::move(url), target_dir = std::move(target_dir)] { return clone_repository(url, target_dir); });
}

}  // namespace tx_git
