#include "base/ansi_quoting.h"

#include "base/percent_decoding.h"

namespace kestrune::base {
namespace {

// bash's multibyte form of a code point, as a UTF-8 locale writes it (up to six bytes).
void append_utf8(std::string& out, unsigned long v) {
  if (v < 0x80) {
    out += static_cast<char>(v);
    return;
  }
  int extra = v < 0x800 ? 1 : v < 0x10000 ? 2 : v < 0x200000 ? 3 : v < 0x4000000 ? 4 : 5;
  static constexpr unsigned char kLead[] = {0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
  out += static_cast<char>(kLead[extra] | (v >> (6 * extra)));
  while (extra-- > 0) out += static_cast<char>(0x80 | ((v >> (6 * extra)) & 0x3f));
}

constexpr char kEscapeByte = '\x01';
constexpr char kNulByte = '\x7f';

// The escape byte before a 0x01 or 0x7f taken away, from the left; every other byte kept.
std::string without_escape_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kEscapeByte && i + 1 < text.size() && (text[i + 1] == kEscapeByte || text[i + 1] == kNulByte)) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

std::string decode_ansi_quoted(std::string_view written, bool& unsure) {
  // bash's reader keeps every byte 0x01 and 0x7f of its input behind a 0x01 of its own (its
  // escape byte), and the decoder sees that form: "\c" takes the escape byte as its character.
  // The decoder puts the escape byte behind every 0x01 and 0x7f it makes of an escape too; at the
  // end an escape byte before a 0x01 or 0x7f is dropped, the next byte kept, and any other 0x01
  // stays. So "\c" before such a byte gives 0x01 and that byte, and two in a row give three bytes.
  std::string body;
  body.reserve(written.size());
  for (char c : written) {
    if (c == kEscapeByte || c == kNulByte) body += kEscapeByte;
    body += c;
  }
  std::string out;
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = body[i++];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= body.size()) {
      unsure = true;  // the text ended inside the escape: the quote never closed
      out += c;
      break;
    }
    const char e = body[i++];
    unsigned long v = 0;
    switch (e) {
      case 'a': v = '\a'; break;
      case 'b': v = '\b'; break;
      case 'e': case 'E': v = 0x1b; break;
      case 'f': v = '\f'; break;
      case 'n': v = '\n'; break;
      case 'r': v = '\r'; break;
      case 't': v = '\t'; break;
      case 'v': v = '\v'; break;
      case '\\': case '\'': case '"': case '?': v = static_cast<unsigned char>(e); break;
      case 'x':
        if (i < body.size() && body[i] == '{') {
          // "\x{HHH...}": every digit counts, the low byte is the character. Without a digit or
          // the closing brace bash's versions part ways.
          std::size_t at = i + 1;
          int digits = 0;
          for (; at < body.size() && hex_digit(body[at]) >= 0; ++at, ++digits) v = (v * 16 + hex_digit(body[at])) & 0xff;
          if (digits == 0 || at >= body.size() || body[at] != '}') {
            unsure = true;
            out += "\\x";
            continue;
          }
          i = at + 1;
          break;
        }
        [[fallthrough]];
      case 'u': case 'U': {
        const int most = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        int digits = 0;
        for (; digits < most && i < body.size() && hex_digit(body[i]) >= 0; ++digits) v = v * 16 + hex_digit(body[i++]);
        if (digits == 0) {
          // bash keeps "\x" without digits as it is; nothing says a later one will.
          unsure = true;
          out += '\\';
          out += e;
          continue;
        }
        if (e != 'x' && v > 0x7f) {
          unsure = true;  // the locale's encoding, or the escape itself in a single-byte one
          append_utf8(out, v);
          continue;
        }
        break;
      }
      case 'c': {
        if (i >= body.size()) {
          unsure = true;
          out += "\\c";
          continue;
        }
        const auto x = static_cast<unsigned char>(body[i++]);
        if (x == '\\' && i < body.size() && body[i] == '\\') ++i;  // "\c\\" is control-backslash
        // The upper case is the locale's: past ASCII, and for "i" in a Turkish single-byte
        // locale (the dotted capital I), the control character differs from one to another.
        if (x >= 0x80 || x == 'i') unsure = true;
        v = x == '?' ? 0x7f : ((x >= 'a' && x <= 'z' ? x - 32 : x) & 0x1f);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          v = e - '0';
          for (int digits = 1; digits < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++digits)
            v = v * 8 + (body[i++] - '0');
          v &= 0xff;
          break;
        }
        // An escape not in the table above: bash 5.2 keeps it as written, another version may not.
        unsure = true;
        out += '\\';
        out += e;
        continue;
    }
    if (v == 0) break;
    if (v == 0x01 || v == 0x7f) out += kEscapeByte;
    out += static_cast<char>(v);
  }
  return without_escape_bytes(out);
}

}  // namespace kestrune::base
