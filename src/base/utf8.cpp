#include "base/utf8.h"

#include "base/hidden_environment.h"

#include <cstdint>
#include <cstring>
#include <cstdlib>

namespace kestrune::base {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The UTF-8 sequence starting at a position.
struct Sequence {
  std::size_t length = 0;          // of the valid sequence; 0 when none starts there
  std::size_t invalid_length = 1;  // when none: the maximal subpart that one U+FFFD replaces
  bool cut_short = false;          // when none: the bytes end before the sequence would
};

Sequence sequence_at(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {.length = 1};
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlongs
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlongs
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= s.size()) return {.invalid_length = i, .cut_short = true};
    const std::uint8_t b = byte(pos + i);
    const bool ok = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return {.invalid_length = i};
  }
  return {.length = length};
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the white-space character starting at `pos`, 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t pos) {
  const auto c = static_cast<unsigned char>(s[pos]);
  if (is_ascii_space(c)) return 1;
  const std::size_t length = c >= 0x80 ? sequence_at(s, pos).length : 0;
  if (length < 2) return 0;
  std::uint32_t cp = 0;
  if (length == 2) cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[pos + 1]) & 0x3Fu);
  if (length == 3)
    cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[pos + 1]) & 0x3Fu) << 6) |
         (static_cast<unsigned char>(s[pos + 2]) & 0x3Fu);
  const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                     cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return space ? length : 0;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Runs of ASCII, the common case, eight bytes at a time.
    if (pos + 8 <= bytes.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + pos, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t length = sequence_at(bytes, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, pos);
    if (sequence.length == 0) {
      text += kReplacement;
      pos += sequence.invalid_length;
    } else {
      text.append(bytes.substr(pos, sequence.length));
      pos += sequence.length;
    }
  }
  return text;
}

std::size_t incomplete_utf8_tail(std::string_view bytes) {
  // Only the last character can be cut short, and it starts at most three bytes from the end.
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const std::size_t pos = bytes.size() - back;
    if (is_continuation(bytes[pos])) continue;
    return sequence_at(bytes, pos).cut_short ? back : 0;
  }
  return 0;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = space_at(text, begin);
    if (length == 0) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character, then test it.
    std::size_t start = end - 1;
    while (start > begin && is_continuation(text[start]) && end - start < 4) --start;
    const std::size_t length = space_at(text, start);
    if (length == 0 || start + length != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view first_word(std::string_view text) {
  text = trim_whitespace(text);
  std::size_t end = 0;
  // A continuation byte is never white space, so stepping a byte at a time stays in the word.
  while (end < text.size() && space_at(text, end) == 0) ++end;
  return text.substr(0, end);
}

std::string_view last_word(std::string_view text) {
  text = trim_whitespace(text);
  std::size_t start = text.size();
  while (start > 0) {
    std::size_t previous = start - 1;
    while (previous > 0 && is_continuation(text[previous]) && start - previous < 4) --previous;
    const std::size_t length = space_at(text, previous);
    if (length != 0 && previous + length == start) break;
    start = previous;
  }
  return text.substr(start);
}

std::optional<std::string> utf8_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) {
    auto hidden = hidden_environment_value(name);
    if (!hidden || !is_valid_utf8(*hidden)) return std::nullopt;
    return hidden;
  }
  if (!is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace kestrune::base
