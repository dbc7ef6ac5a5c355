#pragma once
// The Quillet secure-note client: reads a pasted link (a secure link whose key stays after "#",
// or a legacy 64-digit token), fetches the note once, and opens a secure note's ciphertext here
// (AES-256-GCM under the SHA-256 of the link's key); the key never goes to the service.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace kestrune::commands::secure_notes::quillet {

// The Quillet service; KESTRUNE_QUILLET_BASE_URL replaces it.
inline constexpr std::string_view kQuilletEndpoint = "https://quillet.trellion.ai";
std::string quillet_endpoint();

struct SecureLink {
  std::string id;   // 32 hex digits
  std::string key;  // 32 hex digits: 16 bytes
};
struct LegacyLink {
  std::string token;  // 64 hex digits
};
using QuilletLink = std::variant<SecureLink, LegacyLink>;

struct QuilletError {
  enum class Kind { InvalidLink, Network, HttpStatus, Json, Decryption, Hex };
  Kind kind = Kind::InvalidLink;
  std::string detail;     // the client's, reader's or decoder's text, or the status message
  std::uint16_t status = 0;

  std::string text() const;
};

std::expected<QuilletLink, QuilletError> parse_link(std::string_view link);
std::expected<std::string, QuilletError> fetch_note(std::string_view link, std::string_view base_url);
std::expected<std::string, QuilletError> decrypt_note(std::string_view encrypted, std::string_view iv,
                                                      std::string_view key);
std::expected<std::array<std::uint8_t, 32>, QuilletError> derive_key(std::string_view key);
std::expected<std::string, QuilletError> open_sealed(std::string_view encrypted, std::string_view iv,
                                                     const std::array<std::uint8_t, 32>& aes_key);

}  // namespace kestrune::commands::secure_notes::quillet
