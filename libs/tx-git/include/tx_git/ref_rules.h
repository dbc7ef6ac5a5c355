#pragma once
// Names that reach git from outside (the page, a stored record) are checked before they are
// passed on, so none can be read as an option or as some other kind of revision.

#include <string_view>

namespace tx_git {

// A name `git check-ref-format --branch` accepts as a local branch: no leading "-", no "..",
// "@{", "//", control characters, space, "~^:?*[\", no component starting with "." or ending
// in ".lock", no leading or trailing "/", no trailing ".", and not "@" or "HEAD".
bool valid_branch_name(std::string_view name);

// 4 to 64 hexadecimal digits (an abbreviated or full SHA-1 or SHA-256 object name).
bool valid_commit_hash(std::string_view hash);

}  // namespace tx_git
