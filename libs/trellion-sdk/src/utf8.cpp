#include "utf8.h"

namespace trellion::sdk::detail {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// How many bytes of a valid sequence start at `at`; 0 when the sequence is invalid, with
// `consumed` the length of its maximal valid prefix; -1 when the bytes end before it is complete.
int sequence_length(std::string_view bytes, std::size_t at, std::size_t& consumed) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(at);
  consumed = 1;
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return -1;
    unsigned char next = byte(at + i);
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
    consumed = static_cast<std::size_t>(i) + 1;
  }
  return length;
}

// Decodes `bytes`; an incomplete sequence at the end is left in `rest` when `keep_tail`.
std::string decode(std::string_view bytes, bool keep_tail, std::string& rest) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t consumed = 0;
    int length = sequence_length(bytes, at, consumed);
    if (length > 0) {
      text.append(bytes.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else if (length < 0 && keep_tail) {
      rest.assign(bytes.substr(at));
      return text;
    } else {
      text.append(replacement);
      at += length < 0 ? bytes.size() - at : consumed;
    }
  }
  rest.clear();
  return text;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string rest;
  return decode(bytes, false, rest);
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t consumed = 0;
    int length = sequence_length(bytes, at, consumed);
    if (length <= 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

std::string Utf8Stream::feed(std::string_view bytes) {
  if (pending_.empty()) return decode(bytes, true, pending_);
  std::string joined = pending_ + std::string(bytes);
  return decode(joined, true, pending_);
}

std::string Utf8Stream::finish() {
  std::string rest;
  std::string text = decode(pending_, false, rest);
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
