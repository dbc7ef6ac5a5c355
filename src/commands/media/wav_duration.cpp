#include "commands/media/wav_duration.h"

#include <algorithm>
#include <string>

#include "base/base64.h"

namespace kestrune::commands::media {
namespace {

// Enough for the RIFF header and the chunks that usually precede the samples.
constexpr std::size_t kHeaderBase64Chars = 4096;

std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

}  // namespace

std::optional<double> wav_seconds(std::string_view base64_text, std::uint64_t size_bytes) {
  auto prefix = base64_text.substr(0, std::min(base64_text.size(), kHeaderBase64Chars));
  prefix = prefix.substr(0, prefix.size() - prefix.size() % 4);
  auto bytes = base::base64_decode(prefix);
  if (!bytes || bytes->size() < 12 || bytes->compare(0, 4, "RIFF") != 0 || bytes->compare(8, 4, "WAVE") != 0)
    return std::nullopt;
  std::optional<std::uint32_t> byte_rate;
  std::size_t at = 12;
  while (at + 8 <= bytes->size()) {
    const auto id = bytes->substr(at, 4);
    const auto length = read_u32(*bytes, at + 4);
    const auto body = at + 8;
    if (id == "fmt " && body + 12 <= bytes->size()) byte_rate = read_u32(*bytes, body + 8);
    if (id == "data") {
      if (!byte_rate || *byte_rate == 0) return std::nullopt;
      const auto present = size_bytes > body ? size_bytes - body : 0;
      const auto data = std::min<std::uint64_t>(length, present);
      return static_cast<double>(data) / static_cast<double>(*byte_rate);
    }
    at = body + length + (length % 2);  // chunks are padded to even sizes
  }
  return std::nullopt;
}

double clip_seconds(std::string_view base64_text, std::uint64_t size_bytes) {
  if (auto seconds = wav_seconds(base64_text, size_bytes)) return *seconds;
  return static_cast<double>(size_bytes) / 88'200.0;
}

}  // namespace kestrune::commands::media
