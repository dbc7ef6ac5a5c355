#pragma once
// Stashes and tags.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tx_git/git_error.h"
#include "tx_git/git_records.h"

namespace tx_git {

// Newest first; never fails.
std::vector<GitStashEntry> stash_list(std::string_view repo_dir);
// An empty message saves without "-m".
std::expected<void, GitError> stash_save(std::string_view repo_dir, std::string_view message);
std::expected<void, GitError> stash_apply(std::string_view repo_dir, std::uint32_t index);
std::expected<void, GitError> stash_drop(std::string_view repo_dir, std::uint32_t index);

// Newest first; never fails.
std::vector<GitTag> tag_list(std::string_view repo_dir);
// Reads one line of the tag listing.
std::optional<GitTag> parse_tag_line(std::string_view line, char separator = '|');
// With a message (even empty) an annotated tag, else a plain one; at `commit` when given.
std::expected<void, GitError> tag_create(std::string_view repo_dir, std::string_view name,
                                         const std::optional<std::string>& message,
                                         const std::optional<std::string>& commit);

}  // namespace tx_git
