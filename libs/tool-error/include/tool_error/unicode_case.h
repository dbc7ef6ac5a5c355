#pragma once
// Full Unicode case mapping and white-space splitting of UTF-8 text, as the toolkits compare
// names and split command lines (invalid bytes pass through case mapping as U+FFFD).

#include <string>
#include <string_view>
#include <vector>

#include "base/unicode_case.h"

namespace tool_error {

using kestrune::base::unicode_lower;
std::string unicode_upper(std::string_view text);
// The words of `text` between runs of Unicode white space (the White_Space property).
std::vector<std::string> split_unicode_whitespace(std::string_view text);

}  // namespace tool_error
