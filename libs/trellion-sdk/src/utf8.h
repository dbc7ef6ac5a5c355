#pragma once
// Bytes as UTF-8 text: each invalid sequence becomes one U+FFFD, as the Unicode standard
// recommends. The streaming form completes a character split between two pieces.

#include <string>
#include <string_view>

namespace trellion::sdk::detail {

std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

class Utf8Stream {
 public:
  // The text of this piece; an unfinished character at its end waits for the next one.
  std::string feed(std::string_view bytes);
  // Whatever is left at the end of the stream.
  std::string finish();

 private:
  std::string pending_;
};

// The longest prefix of `text` (valid UTF-8) that has at most `limit` bytes and ends on a
// character boundary.
std::string_view cut_to_boundary(std::string_view text, std::size_t limit);

}  // namespace trellion::sdk::detail
