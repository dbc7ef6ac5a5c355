#include "tool_stt/stt.h"

namespace stt {
namespace {

void put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::string pcm_to_wav(std::string_view pcm, std::uint32_t sample_rate, std::uint16_t channels,
                       std::uint16_t bits_per_sample) {
  const auto length = static_cast<std::uint32_t>(pcm.size());
  std::string out;
  out.reserve(pcm.size() + 44);
  out += "RIFF";
  put32(out, length + 36);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, channels);
  put32(out, sample_rate);
  put32(out, sample_rate * channels * bits_per_sample / 8);
  put16(out, static_cast<std::uint16_t>(static_cast<std::uint16_t>(channels * bits_per_sample) / 8));
  put16(out, bits_per_sample);
  out += "data";
  put32(out, length);
  out.append(pcm);
  return out;
}

}  // namespace stt
