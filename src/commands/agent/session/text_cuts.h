#pragma once
// Byte cuts of texts shown to the user or the model: never inside a character.

#include <string>
#include <string_view>

namespace kestrune::commands::agent::session {

// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
inline std::string_view byte_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace kestrune::commands::agent::session
