#pragma once
// Full Unicode lower-casing, as the search filters of both logs compare texts.

#include <string>
#include <string_view>

namespace kestrune::commands::activity_log {

// `text` (UTF-8) in lower case; ASCII-only text takes a fast path.
std::string lowercase(std::string_view text);

}  // namespace kestrune::commands::activity_log
