#include "base/base64.h"

#include <array>
#include <cstdint>

namespace kestrune::base {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<std::int8_t, 256> decode_table(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecode = decode_table(kAlphabet);
constexpr auto kUrlDecode = decode_table(kUrlAlphabet);

std::string invalid_symbol(unsigned char c, std::size_t offset) {
  return "Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Written straight into the buffer: no fill first, no character appended at a time.
  // The size handed to the callback can be the grown capacity (libstdc++ 12), so it is not used.
  const std::size_t size = base64_size(bytes.size());
  out.resize_and_overwrite(size, [&](char* text, std::size_t) {
    base64_encode_to(bytes, text);
    return size;
  });
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view body = text.substr(0, text.size() - padding);
  for (std::size_t i = 0; i < body.size(); ++i)
    if (kDecode[static_cast<unsigned char>(body[i])] < 0) return std::unexpected(invalid_symbol(body[i], i));
  if (text.size() % 4 != 0) return std::unexpected(std::string("Invalid padding"));
  std::string out;
  out.reserve(body.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : body) {
    buffer = (buffer << 6) | static_cast<std::uint32_t>(kDecode[static_cast<unsigned char>(c)]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero in a canonical encoding.
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0 && !body.empty())
    return std::unexpected(invalid_symbol(body.back(), body.size() - 1).replace(0, 14, "Invalid last symbol"));
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

std::expected<std::string, std::string> base64url_decode(std::string_view text, bool lenient_trailing_bits) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (kUrlDecode[static_cast<unsigned char>(text[i])] < 0) return std::unexpected(invalid_symbol(text[i], i));
  if (text.size() % 4 == 1) return std::unexpected(std::string("Invalid input length"));
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    buffer = (buffer << 6) | static_cast<std::uint32_t>(kUrlDecode[static_cast<unsigned char>(c)]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  if (!lenient_trailing_bits && bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
    return std::unexpected(invalid_symbol(text.back(), text.size() - 1).replace(0, 14, "Invalid last symbol"));
  return out;
}

}  // namespace kestrune::base
