#pragma once
// SHA-256 and HMAC-SHA256 over bytes, and lower-case hexadecimal.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::commands::auth {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view bytes);
Digest hmac_sha256(std::span<const std::uint8_t> key, std::string_view message);
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace kestrune::commands::auth
