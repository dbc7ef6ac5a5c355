#pragma once
// `git clone` of a URL into a folder.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "process/child_process.h"

namespace tx_git {

inline constexpr std::chrono::minutes kCloneTimeout{30};

// Runs `git clone -- <url> <target_dir>` (found through PATH, standard input empty) and returns
// the finished run without judging its status, or why it could not start. A URL beginning with
// "-" is refused before anything runs: git would read it as an option.
std::expected<kestrune::process::RunResult, std::string> clone_repository(
    std::string_view url, std::string_view target_dir, std::chrono::milliseconds timeout = kCloneTimeout);

}  // namespace tx_git
