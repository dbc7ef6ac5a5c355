#include "utf8_stream.h"

#include "base/utf8.h"

namespace trellion::sdk::detail {

std::string Utf8Stream::feed(std::string_view bytes) {
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_ + std::string(bytes);
    bytes = joined;
  }
  const std::size_t complete = bytes.size() - kestrune::base::incomplete_utf8_tail(bytes);
  pending_.assign(bytes.substr(complete));
  return kestrune::base::to_utf8_lossy(bytes.substr(0, complete));
}

std::string Utf8Stream::finish() {
  std::string text = kestrune::base::to_utf8_lossy(pending_);
  pending_.clear();
  return text;
}

std::string_view cut_to_boundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace trellion::sdk::detail
