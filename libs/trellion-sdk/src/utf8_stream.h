#pragma once
// Bytes of a body that arrives in pieces as UTF-8 text: a character split between two pieces is
// completed, and each invalid sequence becomes one U+FFFD (base/utf8.h decodes).

#include <cstddef>
#include <string>
#include <string_view>

namespace trellion::sdk::detail {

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
