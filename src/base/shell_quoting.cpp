#include "base/shell_quoting.h"

#include "base/utf8.h"

namespace kestrune::base {
namespace {

bool plain_ascii(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // "#" starts a comment only where a word starts.
  if (c == '#') return !first;
  return std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
}

// How many bytes the UTF-8 character at `at` takes, or 0 when the bytes there are none.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4                                 ? 4
                                                                                            : 0;
  if (length == 0 || at + length > text.size() || !is_valid_utf8(text.substr(at, length))) return 0;
  return length;
}

// A C1 control character (U+0080 to U+009F), written in UTF-8 at `at`.
bool c1_control(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xc2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

bool control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Whether the word needs $'...' to be written at all, and whether it needs quotes.
struct Needs {
  bool escapes = false;
  bool quotes = false;
};

Needs needs_of(std::string_view word) {
  Needs needs{false, word.empty()};
  for (std::size_t i = 0; i < word.size();) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c < 0x80) {
      if (control(c)) needs.escapes = true;
      else if (!plain_ascii(word[i], i == 0)) needs.quotes = true;
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(word, i);
    if (length == 0 || c1_control(word, i)) {
      needs.escapes = true;
      ++i;
      continue;
    }
    i += length;
  }
  return needs;
}

constexpr char kHex[] = "0123456789abcdef";

void append_hex_escape(std::string& out, unsigned char c) {
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0xf];
}

// The word as $'...': the controls by their letters where bash has one, other bytes that need an
// escape by their value in two hex digits (bash reads no more than two).
std::string ansi_quoted(std::string_view word) {
  std::string out = "$'";
  for (std::size_t i = 0; i < word.size();) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8_length(word, i);
      if (length == 0 || c1_control(word, i)) {
        const std::size_t bytes = length == 0 ? 1 : length;
        for (std::size_t k = 0; k < bytes; ++k) append_hex_escape(out, static_cast<unsigned char>(word[i + k]));
        i += bytes;
      } else {
        out.append(word.substr(i, length));
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case 0x1b: out += "\\e"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      default:
        if (control(c)) append_hex_escape(out, c);
        else out += static_cast<char>(c);
    }
  }
  return out + "'";
}

}  // namespace

std::string single_quoted(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string shell_word(std::string_view word) {
  const Needs needs = needs_of(word);
  if (needs.escapes) return ansi_quoted(word);
  return needs.quotes ? single_quoted(word) : std::string(word);
}

std::string shell_line(std::span<const std::string> words) {
  std::string line;
  for (const auto& word : words) {
    if (!line.empty()) line += ' ';
    line += shell_word(word);
  }
  return line;
}

}  // namespace kestrune::base
