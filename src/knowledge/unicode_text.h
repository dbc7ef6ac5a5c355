#pragma once
// UTF-8 helpers for the knowledge store and the session logs: Unicode white space, letters and
// digits, and cuts that never split a character. Validity, lossy conversion and trimming are the
// shared ones in lib/utf8.h.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace kestrune::knowledge {

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// Alphabetic or numeric (general categories Nd, Nl, No), as Unicode defines them.
bool is_alphanumeric(char32_t c);

// Decodes the character at `pos` and moves `pos` past it. An invalid sequence yields U+FFFD and
// moves past its longest valid-looking prefix (at least one byte).
char32_t next_code_point(std::string_view text, std::size_t& pos);
using base::append_utf8;

// Splits at runs of white space; no empty words.
std::vector<std::string_view> split_white_space(std::string_view text);

// The greatest length <= max that does not end inside a multi-byte character.
std::size_t floor_char_boundary(std::string_view text, std::size_t max);

}  // namespace kestrune::knowledge
