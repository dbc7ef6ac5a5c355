#include "tokenizer/unicode_text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

namespace kestrune::tokenizer {
namespace {

// Whether `c` was assigned in Unicode `major`.`minor` or before.
bool assigned_by(char32_t c, int major, int minor) {
  UVersionInfo age;
  u_charAge(static_cast<UChar32>(c), age);
  // ICU reports age 0.0 for an unassigned code point, which would otherwise pass as older than any
  // version.
  if (age[0] == 0 && age[1] == 0) return false;
  // For 8.0, a character of age 7.0 or 8.0 passes, while one of age 9.0 fails both halves of the
  // test.
  return age[0] < major || (age[0] == major && age[1] <= minor);
}

std::int8_t category(char32_t c) { return u_charType(static_cast<UChar32>(c)); }

// Unicode 16.0 gave these capitals their small letters; the system's Unicode data may predate it.
char32_t newer_lower(char32_t c) {
  // The small letters lie 0x20 above the capitals, so 0x10D50 gives 0x10D70.
  if (c >= 0x10D50 && c <= 0x10D65) return c + 0x20;  // Garay
  switch (c) {
    case 0x1C89: return 0x1C8A;
    case 0xA7CB: return 0x0264;
    case 0xA7CC: return 0xA7CD;
    case 0xA7DA: return 0xA7DB;
    case 0xA7DC: return 0x019B;
    // Getting `c` itself back means "no entry here"; append_lower then asks ICU.
    default: return c;
  }
}

// The characters Unicode 15.0 added, each with an older one of the same kind.
class StandIns {
 public:
  StandIns() {
    UErrorCode status = U_ZERO_ERROR;
    // In an ICU set pattern, age=15.0 matches everything assigned up to 15.0, so 14.0 has to be
    // subtracted to leave the additions alone.
    newer_ = std::make_unique<icu::UnicodeSet>(icu::UnicodeString(u"[[:age=15.0:]-[:age=14.0:]]"), status);
    if (U_FAILURE(status)) {
      newer_.reset();
      return;
    }
    newer_->freeze();
    std::map<Key, char32_t> wanted;
    for (int32_t i = 0; i < newer_->getRangeCount(); ++i) {
      for (UChar32 c = newer_->getRangeStart(i); c <= newer_->getRangeEnd(i); ++c) wanted.emplace(key(c), 0);
    }
    // The first older character of each kind.
    std::size_t left = wanted.size();
    for (UChar32 c = 0x80; c <= 0x10FFFF && left > 0; ++c) {
      if (newer_->contains(c) || u_charType(c) == U_UNASSIGNED) continue;
      auto found = wanted.find(key(c));
      if (found != wanted.end() && found->second == 0) {
        found->second = static_cast<char32_t>(c);
        --left;
      }
    }
    for (UChar32 c = 0; newer_ && c <= 0x10FFFF; ++c) {
      if (!newer_->contains(c)) continue;
      if (auto found = wanted.find(key(c)); found != wanted.end() && found->second != 0) stand_in_[c] = found->second;
    }
  }

  // `text` with its newer characters replaced, or nothing when it has none.
  std::optional<std::string> shown(std::string_view text) const {
    if (stand_in_.empty()) return std::nullopt;
    std::optional<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const auto lead = static_cast<unsigned char>(text[at]);
      // Lead bytes below 0xE0 begin characters of one or two bytes, under U+0800. They are stepped
      // over without decoding or a lookup.
      if (lead < 0xE0) {
        at += lead < 0x80 ? 1 : 2;
        continue;
      }
      auto [c, length] = decode_at(text, at);
      if (auto found = stand_in_.find(c); found != stand_in_.end()) {
        // The copy is made at the first hit only, so text without newer characters costs no
        // allocation and returns nothing.
        if (!out) out.emplace(text);
        std::string bytes;
        append_utf8(bytes, found->second);
        out->replace(at, length, bytes);
      }
      at += length;
    }
    return out;
  }

 private:
  using Key = std::tuple<int, bool, int>;
  // Two characters are interchangeable when all three parts match: general category, the
  // alphabetic property and the UTF-8 length.
  static Key key(UChar32 c) {
    return {u_charType(c), static_cast<bool>(u_hasBinaryProperty(c, UCHAR_ALPHABETIC)), U8_LENGTH(c)};
  }
  std::unique_ptr<icu::UnicodeSet> newer_;
  std::unordered_map<char32_t, char32_t> stand_in_;
};

// The constructor walks the whole code point range, so it runs once, on the first call.
const StandIns& stand_ins() {
  static const StandIns made;
  return made;
}

}  // namespace

// Picks the form by the lead byte, then joins the low six bits of each following byte. E2 82 AC
// gives 0x2000 | 0x80 | 0x2C = U+20AC with length 3. `at` must be below text.size().
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  if (lead < 0xE0 && at + 1 < text.size()) return {char32_t((lead & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
  if (lead < 0xF0 && at + 2 < text.size()) {
    return {char32_t((lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)), 3};
  }
  if (at + 3 < text.size()) {
    return {char32_t((lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F)), 4};
  }
  // Reached when the text ends inside a character, since the checks for longer forms then fail
  // too. The length of 1 keeps callers moving without stepping past the end.
  return {0xFFFD, 1};
}

bool is_whitespace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  const auto type = category(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_punctuation(char32_t c) {
  // The ASCII ranges take in symbols such as $, + and ~. Beyond ASCII only the punctuation
  // categories count, so the euro sign, a currency symbol, does not.
  if (c < 0x80) return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
  // Punctuation in Unicode 8.0, since moved to other categories.
  if (c == 0x166D || c == 0x111C9) return true;
  return u_ispunct(static_cast<UChar32>(c)) && assigned_by(c, 8, 0);
}

bool is_word_character(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  if (c == 0x200C || c == 0x200D) return true;  // the joiners
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = category(c);
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK ||
         type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION;
}

bool is_control(char32_t c) {
  // These three must be let out first, as the next test takes everything below 0x20.
  if (c == '\t' || c == '\n' || c == '\r') return false;
  if (c < 0x20 || c == 0x7F) return true;
  if (c < 0x80) return false;
  const auto type = category(c);
  return (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_PRIVATE_USE_CHAR || type == U_SURROGATE) &&
         assigned_by(c, 8, 0);
}

bool is_combining_mark(char32_t c) {
  // No marks exist below U+0300, so Latin text skips the ICU lookup.
  if (c < 0x300) return false;
  // The general categories of Unicode 9.0 where they have changed since.
  if (c == 0x1CF2 || c == 0x1CF3) return true;  // then spacing marks, now letters
  if (c == 0x111C9) return false;               // then punctuation, now a mark
  const auto type = category(c);
  return (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK) &&
         assigned_by(c, 9, 0);
}

bool is_nonspacing_mark(char32_t c) {
  if (c < 0x300) return false;
  // The general categories of Unicode 8.0 where they have changed since.
  if (c == 0x1734) return true;                   // now a spacing mark
  if (c == 0x1885 || c == 0x1886) return false;  // then letters
  // U+111C9 is answered as punctuation in is_punctuation, so both mark tests must refuse it.
  if (c == 0xA9BD || c == 0x111C9) return false;  // then a spacing mark, punctuation
  return category(c) == U_NON_SPACING_MARK && assigned_by(c, 8, 0);
}

bool is_chinese_char(char32_t c) {
  // Fixed ranges of ideographs, independent of ICU's data. Kana and Hangul lie outside them:
  // U+3042 gives false.
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

std::string normalize_form(std::string_view text, NormalForm form) {
  bool ascii = true;
  for (unsigned char byte : text) {
    if (byte >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(text);  // every form leaves ASCII as it is
  // One filtered instance per form, made once: the characters of Unicode 9.0 are normalized, later
  // ones pass unchanged.
  struct Forms {
    // FilteredNormalizer2 keeps a reference to this set. Held on the heap, the set stays at its
    // address when Forms is moved, and being declared first it is destroyed after the normalizers.
    std::unique_ptr<icu::UnicodeSet> assigned;
    std::unique_ptr<icu::FilteredNormalizer2> forms[4];
  };
  static const Forms forms = [] {
    Forms made;
    UErrorCode status = U_ZERO_ERROR;
    made.assigned = std::make_unique<icu::UnicodeSet>(icu::UnicodeString(u"[:age=9.0:]"), status);
    if (U_FAILURE(status)) return made;
    made.assigned->freeze();
    // The order must match the NormalForm enumerators, whose value is the index into `forms`.
    const icu::Normalizer2* plain[4] = {icu::Normalizer2::getNFCInstance(status),
                                        icu::Normalizer2::getNFDInstance(status),
                                        icu::Normalizer2::getNFKCInstance(status),
                                        icu::Normalizer2::getNFKDInstance(status)};
    if (U_FAILURE(status)) return made;
    for (int i = 0; i < 4; ++i) made.forms[i] = std::make_unique<icu::FilteredNormalizer2>(*plain[i], *made.assigned);
    return made;
  }();
  const icu::Normalizer2* normalizer = forms.forms[static_cast<int>(form)].get();
  if (!normalizer) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
  // ICU calls do nothing when handed a failed status, so an error from the check must be cleared
  // before normalizing.
  status = U_ZERO_ERROR;
  auto normalized = normalizer->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

std::optional<std::string> with_stand_ins_for_newer(std::string_view text) { return stand_ins().shown(text); }

void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  } else if (c == 0x130) {
    out += "i\xCC\x87";  // the one unconditional full mapping: dotted capital I
  } else {
    const auto newer = newer_lower(c);
    // Lower-casing can change the byte length: U+A7CB takes three bytes and its small letter
    // U+0264 two. Offsets into the source therefore need not fit the result.
    append_utf8(out, newer != c ? newer : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
      ++at;
      continue;
    }
    auto [c, length] = decode_at(text, at);
    append_lower(out, c);
    at += length;
  }
  return out;
}

}  // namespace kestrune::tokenizer
