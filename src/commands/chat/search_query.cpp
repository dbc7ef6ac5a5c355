#include "commands/chat/search_query.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace kestrune::commands::chat {
namespace {

// ICU rather than RE2: "\b", "\s" and "\d" follow Unicode, so a year after a no-break space or
// written in other decimal digits is found as well. Compiled once; matchers are per call.
const icu::RegexPattern* year_pattern() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(R"((?i)\b(?:in|as of|for|from|since|during)?\s*\(?\b20[2-9]\d\b\)?)"), 0, where,
        status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
  }();
  return pattern.get();
}

}  // namespace

std::string normalize_whitespace(std::string_view query) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<int32_t>(query.size())));
  if (const auto* pattern = year_pattern()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_SUCCESS(status)) {
      icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(), status);
      if (U_SUCCESS(status)) text = std::move(replaced);
    }
  }
  // Runs of Unicode white space become one space; none at either end.
  icu::UnicodeString joined;
  bool pending_space = false;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (u_isUWhiteSpace(c)) {
      pending_space = !joined.isEmpty();
      continue;
    }
    if (pending_space) joined.append(static_cast<UChar>(' '));
    pending_space = false;
    joined.append(c);
  }
  std::string out;
  joined.toUTF8String(out);
  return out;
}

}  // namespace kestrune::commands::chat
