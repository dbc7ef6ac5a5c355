#pragma once
// The commit line shared by the operations that list commits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tx_git/git_records.h"
#include "tx_git/text_rules.h"

namespace tx_git {

// The layer's own commit format, given with kCommitRecords: the fields of GitCommitInfo, each
// ended by a NUL. No subject or name can hold a NUL, whatever other bytes they carry.
inline constexpr std::string_view kCommitFormat = "--format=%H%x00%h%x00%s%x00%an%x00%aI";
// Ends each commit with a NUL too, so every commit is five records.
inline constexpr std::string_view kCommitRecords = "-z";

// Five fields at the first four separators (the date keeps any further ones); fewer fields give
// nothing.
std::optional<GitCommitInfo> parse_commit_line(std::string_view line, char separator = '|');

// Every line of `output` that parses, in order.
std::vector<GitCommitInfo> parse_commit_lines(std::string_view output, char separator = kUnitSeparator);

// The commits of a log run with kCommitFormat and kCommitRecords, five records each; an
// incomplete last group is dropped.
std::vector<GitCommitInfo> parse_commit_records(std::string_view output);

}  // namespace tx_git
