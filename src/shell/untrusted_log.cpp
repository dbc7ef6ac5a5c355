#include "shell/untrusted_log.h"

#include <utility>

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

bool LogThrottle::allow(std::size_t& held_back) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (written_ == 0 || now - window_start_ >= window_) {
    window_start_ = now;
    written_ = 0;
  }
  if (written_ >= lines_) {
    ++refused_;
    return false;
  }
  ++written_;
  held_back = std::exchange(refused_, 0);
  return true;
}

}  // namespace kestrune::shell
