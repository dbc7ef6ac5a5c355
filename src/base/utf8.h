#pragma once
// Text from the operating system (environment values, child output) arrives as bytes; these
// helpers turn it into valid UTF-8 text the way the rest of the program expects.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::base {

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` as UTF-8, replacing each maximal invalid subsequence by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// How many bytes at the end of `bytes` (0 to 3) begin a character that they stop short of: what
// a decoder of a stream in pieces keeps for the next piece.
std::size_t incomplete_utf8_tail(std::string_view bytes);

// Appends the UTF-8 form of `code_point` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t code_point);

// `text` without Unicode white space (White_Space property) at either end.
std::string_view trim_whitespace(std::string_view text);

// The first and the last word of `text`: a word is a longest run of characters that are not
// Unicode white space. Empty when `text` holds none.
std::string_view first_word(std::string_view text);
std::string_view last_word(std::string_view text);

// The value of an environment variable when it is set, or was hidden at start (see
// hidden_environment.h), and valid UTF-8 (an empty value counts); nothing otherwise.
std::optional<std::string> utf8_env(const char* name);

}  // namespace kestrune::base
