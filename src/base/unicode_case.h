#pragma once
// Full Unicode lower-casing of UTF-8 text (the root locale's case mapping; invalid bytes come out
// as U+FFFD), as names, search texts and filters are compared everywhere.

#include <string>
#include <string_view>

namespace kestrune::base {

std::string unicode_lower(std::string_view text);

}  // namespace kestrune::base
