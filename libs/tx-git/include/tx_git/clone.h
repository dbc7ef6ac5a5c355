#pragma once
// `git clone` of a URL into a folder.

#include <chrono>
#include <expected>
#include <future>
#include <string>
#include <string_view>

#include "process/child_process.h"

namespace tx_git {

inline constexpr std::chrono::minutes kCloneTimeout{30};

// The finished `git clone` (exit status and both outputs, not judged), or why it did not start.
using CloneResult = std::expected<kestrune::process::RunResult, std::string>;

// Runs `git clone -- <url> <target_dir>` (found through PATH, standard input empty) and returns
// the finished run without judging its status, or why it could not start. A URL beginning with
// "-" is refused before anything runs: git would read it as an option.
CloneResult clone_repository(std::string_view url, std::string_view target_dir,
                             std::chrono::milliseconds timeout = kCloneTimeout);

// clone_repository on the runtime's blocking pool, so that a command's task waits on a future
// instead of holding a worker while git runs.
std::future<CloneResult> start_clone(std::string url, std::string target_dir);

}  // namespace tx_git
