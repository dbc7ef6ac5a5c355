#include "tx_git/clone.h"

#include <vector>

namespace tx_git {

std::expected<kestrune::process::RunResult, std::string> clone_repository(std::string_view url,
                                                                          std::string_view target_dir,
                                                                          std::chrono::milliseconds timeout) {
  if (url.starts_with('-')) return std::unexpected("refusing to clone a URL that begins with \"-\"");
  // "--" ends git's options, so neither the URL nor the folder can be taken for one.
  const std::vector<std::string> args = {"clone", "--", std::string(url), std::string(target_dir)};
  kestrune::process::RunOptions options;
  options.timeout = timeout;
  return kestrune::process::run("git", args, options);
}

}  // namespace tx_git
