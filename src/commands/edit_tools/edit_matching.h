#pragma once
// edit_file's operation: find one place by exact text, white-space-tolerant lines or a regular
// expression, replace it, and answer with the diff.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::commands::edit_tools {

enum class MatchMode { exact, fuzzy, regex };
// "fuzzy" and "regex" exactly; anything else is exact.
MatchMode parse_match_mode(std::string_view text);

struct EditOutcome {
  std::string diff;
  std::string message;
  std::uint64_t matches = 0;
  bool success = false;
  bool written = false;
};

inline constexpr std::string_view kEmptySearchMessage = "search text is empty";

EditOutcome edit_file_replace(std::string_view path, std::string_view search, std::string_view replace,
                              MatchMode mode, std::size_t context_lines, bool dry_run);

// The first match's replacement and the match count of each mode, on text.
struct Replacement {
  std::string text;
  std::uint64_t matches = 0;
};
// An error is the regular expression's compile error.
std::expected<Replacement, std::string> replace_in_text(std::string_view text, std::string_view search,
                                                        std::string_view replace, MatchMode mode);

}  // namespace kestrune::commands::edit_tools
