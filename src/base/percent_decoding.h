#pragma once
// Hexadecimal digits and the "%XY" escapes made of them, as web addresses and proxy logins
// write bytes.

#include <string>
#include <string_view>

namespace kestrune::base {

// The value of an ASCII hexadecimal digit (either case); -1 for any other character.
inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with each '%' and two hex digits after it turned into that byte; a '%' without two
// digits after it (at the end, or before other characters) stays as it is. No other change: the
// bytes need not be UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace kestrune::base
