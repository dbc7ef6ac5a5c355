#pragma once
// The cleaning of a model's web-search query before it is sent: years from 2020 on (with a
// leading "in", "as of", "for", "from", "since" or "during" and parentheses) are dropped, since
// a model's habit of adding the current year narrows the search; white space is collapsed. Word
// boundaries, white space and digits are Unicode's.

#include <string>
#include <string_view>

namespace kestrune::commands::chat {

std::string normalize_whitespace(std::string_view query);

}  // namespace kestrune::commands::chat
