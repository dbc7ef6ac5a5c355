#pragma once
// URL-safe Base64 (RFC 4648 section 5) without "=" characters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::commands::auth {

std::string base64url_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode(std::string_view bytes);

// Nothing for a character outside the alphabet ("=" included) or an impossible length.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace kestrune::commands::auth
