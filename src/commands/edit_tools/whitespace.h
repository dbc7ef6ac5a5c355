#pragma once
// White-space squashing for fuzzy edits, and the research tools' query form.

#include <string>
#include <string_view>

namespace kestrune::commands::edit_tools {

// Runs of Unicode white space become one blank; none at either end.
std::string squash_whitespace(std::string_view text);
// Drops whole-word years 2020 to 2039, then squashes white space.
std::string normalize_search_query(std::string_view text);

}  // namespace kestrune::commands::edit_tools
