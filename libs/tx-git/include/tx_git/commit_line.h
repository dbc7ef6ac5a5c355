#pragma once
// The commit line shared by the operations that list commits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tx_git/git_records.h"
#include "tx_git/text_rules.h"

namespace tx_git {

// The layer's own commit format: the fields of GitCommitInfo, separated by kUnitSeparator.
inline constexpr std::string_view kCommitFormat = "--format=%H%x1f%h%x1f%s%x1f%an%x1f%aI";

// Five fields at the first four separators (the date keeps any further ones); fewer fields give
// nothing.
std::optional<GitCommitInfo> parse_commit_line(std::string_view line, char separator = '|');

// Every line of `output` that parses, in order.
std::vector<GitCommitInfo> parse_commit_lines(std::string_view output, char separator = kUnitSeparator);

}  // namespace tx_git
