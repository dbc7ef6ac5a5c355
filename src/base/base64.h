#pragma once
// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks) and the
// URL-safe form (RFC 4648 section 5, "-" and "_", no padding).

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune::base {

// The length of the base64 text of `byte_count` bytes.
constexpr std::size_t base64_size(std::size_t byte_count) { return (byte_count + 2) / 3 * 4; }
// Writes the base64 text of `bytes` (base64_size of its length) at `out`; returns its end. Pieces
// of one text may be written one after the other when every piece but the last is a multiple
// of 3 bytes long.
char* base64_encode_to(std::string_view bytes, char* out);
std::string base64_encode(std::string_view bytes);
// Strict: canonical padding, no blanks or line breaks, unused bits zero. The error names the
// first fault ("Invalid symbol 33, offset 4.", "Invalid padding", "Invalid last symbol 66, offset 3.").
std::expected<std::string, std::string> base64_decode(std::string_view text);

std::string base64url_encode(std::string_view bytes);
// Strict in the same way: no "=" at all, no impossible length, unused bits zero unless
// `lenient_trailing_bits` (sign-in replies carry encoders that leave them set).
std::expected<std::string, std::string> base64url_decode(std::string_view text, bool lenient_trailing_bits = false);

}  // namespace kestrune::base
