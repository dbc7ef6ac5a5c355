#pragma once
// The Unicode facts the tokenizer steps need: code points of UTF-8 text, character classes and the
// normalization forms. The definition files' library takes its classes from several Unicode
// versions (see each one); ours follow it, so that counts agree.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace kestrune::tokenizer {

// The code point starting at `at` and its length in bytes (text assumed valid UTF-8).
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at);
using base::append_utf8;

bool is_whitespace(char32_t c);
// Decimal digits, letter numbers and other numbers.
bool is_numeric(char32_t c);
// ASCII punctuation and symbols, and the punctuation categories of Unicode 8.0.
bool is_punctuation(char32_t c);
// What `\w` matches: alphabetic, marks, decimal digits, connector punctuation, joiners.
bool is_word_character(char32_t c);
// Controls, format characters, private use and surrogates of Unicode 8.0, tab and line ends
// excepted; unassigned code points are not controls.
bool is_control(char32_t c);
// The marks (non-spacing, spacing and enclosing) of Unicode 9.0.
bool is_combining_mark(char32_t c);
// The non-spacing marks of Unicode 8.0 (what the Bert normalizer strips).
bool is_nonspacing_mark(char32_t c);
bool is_chinese_char(char32_t c);

// The normalization forms with the data of Unicode 9.0: later characters pass unchanged.
// The system's Oniguruma (6.9.8) has the character data of Unicode 14.0, the format's library a
// later one. This is `text` with each character Unicode 15.0 added replaced by an older one of the
// same general category, alphabetic or not, and UTF-8 length (so offsets stay), for classes such as
// \p{L} and \w to take it as the library does; nothing when the text has none.
std::optional<std::string> with_stand_ins_for_newer(std::string_view text);

enum class NormalForm { NFC, NFD, NFKC, NFKD };
std::string normalize_form(std::string_view text, NormalForm form);
// Each code point lower-cased on its own (no context such as a final sigma).
std::string to_lower(std::string_view text);
void append_lower(std::string& out, char32_t c);

}  // namespace kestrune::tokenizer
