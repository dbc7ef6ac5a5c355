#pragma once
// UTF-8 checks for text that comes from outside JSON (file-system paths).

#include <string>
#include <string_view>

namespace kestrune::records::detail {

bool is_valid_utf8(std::string_view bytes);
// Each invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace kestrune::records::detail
