#pragma once
// The commit, author and date that last changed each line of a file.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "tx_git/git_error.h"
#include "tx_git/git_records.h"

namespace tx_git {

// "blame --porcelain", over lines first..last when both are given, else the whole file; the path
// is relative to the work tree's top.
std::expected<std::vector<GitBlameLine>, GitError> blame(std::string_view repo_dir, std::string_view file_path,
                                                         std::optional<std::uint32_t> first_line,
                                                         std::optional<std::uint32_t> last_line);
// Reads porcelain blame output.
std::vector<GitBlameLine> parse_blame(std::string_view output);

}  // namespace tx_git
