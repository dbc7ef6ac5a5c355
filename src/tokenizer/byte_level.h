#pragma once
// The byte-level alphabet: each byte of UTF-8 text shown as one printable character, so that a
// byte-pair vocabulary covers every input without an unknown token.

#include <string>
#include <string_view>

namespace kestrune::tokenizer {

// `text`'s bytes, each replaced by its character of the alphabet (UTF-8 encoded).
std::string to_byte_level(std::string_view text);

// The split pattern byte-level pre-tokenizers use when asked to split.
inline constexpr std::string_view kByteLevelPattern =
    R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

}  // namespace kestrune::tokenizer
