#pragma once
// Percent-encoding of query values and the two decoders of callback values.

#include <string>
#include <string_view>

namespace kestrune::commands::auth {

// Every byte except ASCII letters, digits, '-', '.', '_' and '~' becomes %XX (upper case).
std::string percent_encode(std::string_view text);

// %XX with two hexadecimal digits becomes its byte; everything else, '+' included, is copied.
// Invalid UTF-8 in the result is replaced by U+FFFD.
std::string percent_decode(std::string_view text);

// As percent_decode, but '+' becomes a space (HTML form bodies).
std::string form_decode(std::string_view text);

}  // namespace kestrune::commands::auth
