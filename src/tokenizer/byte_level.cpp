#include "tokenizer/byte_level.h"

#include <array>

#include "tokenizer/unicode_text.h"

namespace kestrune::tokenizer {
namespace {

// Printable bytes stand for themselves; the rest take code points from 256 upwards, in order.
std::array<std::string, 256> build_alphabet() {
  std::array<std::string, 256> alphabet;
  char32_t next = 256;
  for (int byte = 0; byte < 256; ++byte) {
    const bool printable = (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || (byte >= 174);
    append_utf8(alphabet[byte], printable ? static_cast<char32_t>(byte) : next++);
  }
  return alphabet;
}

}  // namespace

std::string to_byte_level(std::string_view text) {
  static const auto alphabet = build_alphabet();
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char byte : text) out += alphabet[byte];
  return out;
}

}  // namespace kestrune::tokenizer
