#include "commands/auth/base64url.h"

#include <utility>

#include "base/base64.h"

namespace kestrune::commands::auth {

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string base64url_encode(std::string_view bytes) { return base::base64url_encode(bytes); }

// Set trailing bits are accepted: the identity providers' encoders are not all canonical.
std::optional<std::string> base64url_decode(std::string_view text) {
  auto decoded = base::base64url_decode(text, true);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace kestrune::commands::auth
