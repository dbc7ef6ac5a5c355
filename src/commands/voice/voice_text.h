#pragma once
// Cutting texts for previews, events and the model at a byte limit without splitting a character.

#include <string>
#include <string_view>

namespace kestrune::commands::voice {

// The longest prefix of at most `limit` bytes that ends on a character boundary.
inline std::string_view head_on_boundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// `text` when it has at most `limit` bytes, else its head followed by `marker`.
inline std::string shortened(std::string_view text, std::size_t limit, std::string_view marker) {
  if (text.size() <= limit) return std::string(text);
  return std::string(head_on_boundary(text, limit)) + std::string(marker);
}

}  // namespace kestrune::commands::voice
