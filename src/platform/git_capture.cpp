#include "platform/git_capture.h"

#include "tx_git/run_git.h"

namespace kestrune::platform {

std::expected<std::string, std::string> run_git_capture(std::string_view repo_dir,
                                                        const std::vector<std::string>& args) {
  auto output = tx_git::run_git(repo_dir, args);
  if (!output) return std::unexpected(output.error().fmt());
  return std::move(*output);
}

}  // namespace kestrune::platform
