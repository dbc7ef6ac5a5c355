/*
 * Upper-cases UTF-8 text and splits it into words with ICU. Case mapping goes through UTF-16 and
 * back, while splitting walks the UTF-8 bytes and copies them as they stand.
 */
#include "tool_error/unicode_case.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tool_error {
namespace {

icu::UnicodeString from_utf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

}  // namespace

std::string unicode_upper(std::string_view text) {
  std::string out;
  // One character may become several ("ß" gives "SS"), so the length can change.
  from_utf8(text).toUpper().toUTF8String(out);
  return out;
}

std::vector<std::string> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t pos = 0;
  while (pos < length) {
    const std::int32_t start = pos;
    UChar32 c = 0;
    U8_NEXT(bytes, pos, length, c);
    // U8_NEXT has moved pos past the character; ill-formed bytes give a negative c and stay in the
    // word unchanged.
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      current.clear();
    } else {
      current.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(pos - start)));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

}  // namespace tool_error
