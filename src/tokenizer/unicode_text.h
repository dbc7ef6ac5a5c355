#pragma once
// The Unicode facts the tokenizer steps need: code points of UTF-8 text, character classes and the
// normalization forms.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace kestrune::tokenizer {

// The code point starting at `at` and its length in bytes (text assumed valid UTF-8).
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at);
using base::append_utf8;

bool is_whitespace(char32_t c);
bool is_numeric(char32_t c);
bool is_punctuation(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_control(char32_t c);
bool is_combining_mark(char32_t c);
bool is_chinese_char(char32_t c);

enum class NormalForm { NFC, NFD, NFKC, NFKD };
std::string normalize_form(std::string_view text, NormalForm form);
std::string to_lower(std::string_view text);

}  // namespace kestrune::tokenizer
