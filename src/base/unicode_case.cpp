#include "base/unicode_case.h"

#include <unicode/unistr.h>

#include <cstdint>

namespace kestrune::base {

std::string unicode_lower(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::string out;
  unicode.toLower().toUTF8String(out);
  return out;
}

}  // namespace kestrune::base
