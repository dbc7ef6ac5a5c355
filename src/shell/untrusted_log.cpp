#include "shell/untrusted_log.h"

namespace kestrune::shell {

std::string log_excerpt(std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t used = 0;
  for (; used < text.size(); ++used) {
    const auto c = static_cast<unsigned char>(text[used]);
    std::string piece;
    if (c == '\n') {
      piece = "\\n";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (c == '\t') {
      piece = "\\t";
    } else if (c == '\\') {
      piece = "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      piece = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    } else {
      piece = static_cast<char>(c);
    }
    if (out.size() + piece.size() > limit) break;
    out += piece;
  }
  if (used < text.size()) out += "\xE2\x80\xA6(" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace kestrune::shell
