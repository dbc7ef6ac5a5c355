#pragma once
// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks).

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::base {

std::string base64_encode(std::string_view bytes);
// Strict: canonical padding, no blanks or line breaks, unused bits zero. The error names the
// first fault ("Invalid symbol 33, offset 4.", "Invalid padding", "Invalid last symbol 66, offset 3.").
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace kestrune::base
