#pragma once
// Runs git and hands back its output, or its failure as display text.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

// tx_git::run_git in `repo_dir` with `args`: git's trimmed standard output, or the failure's
// display text ("IO error: …", "Git command failed: git … — <git's message>").
std::expected<std::string, std::string> run_git_capture(std::string_view repo_dir,
                                                        const std::vector<std::string>& args);

}  // namespace kestrune::platform
