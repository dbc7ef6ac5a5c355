#pragma once
// The bridge's Ed25519 key pair and the device tokens it signs: compact JWTs with the header
// {"alg":"EdDSA","typ":"JWT"}, claims "exp", "iat", "name", "pid", "sub" in that order, valid 30
// days. "pid" names the pairing the token was issued for, so that a token outlives neither the
// removal of its pairing nor a later pairing under the same device id.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::commands::remote_bridge {

using Ed25519Seed = std::array<std::uint8_t, 32>;
using Ed25519PublicKey = std::array<std::uint8_t, 32>;

struct SigningKey {
  Ed25519Seed seed{};
  Ed25519PublicKey public_key{};
};

inline constexpr std::int64_t kTokenLifetimeSeconds = 2592000;

// The key pair of a seed (RFC 8032); an error only when the crypto library fails.
std::expected<SigningKey, std::string> signing_key_from_seed(const Ed25519Seed& seed);

// Unix time in seconds; 0 before 1970.
std::int64_t unix_now();

std::string sign_bridge_jwt(const SigningKey& key, std::string_view device_id, std::string_view device_name,
                            std::int64_t now = unix_now());
// The same, bound to the pairing `pairing_id`.
std::string sign_bridge_jwt(const SigningKey& key, std::string_view device_id, std::string_view device_name,
                            std::string_view pairing_id, std::int64_t now = unix_now());

struct BridgeTokenClaims {
  std::string device_id;
  std::string device_name;
  std::optional<std::string> pairing_id;  // "pid" when it is a string
  std::uint64_t issued_at = 0;            // "iat" when it is a non-negative integer, else 0
};

// The (device id, device name) of a token signed by `public_key` and not expired at `now`; the
// first failing check decides the error text.
std::expected<std::pair<std::string, std::string>, std::string> verify_bridge_jwt(
    const Ed25519PublicKey& public_key, std::string_view token, std::int64_t now = unix_now());
// The same checks, answering every claim the session compares with the stored pairing.
std::expected<BridgeTokenClaims, std::string> verify_bridge_token(const Ed25519PublicKey& public_key,
                                                                  std::string_view token,
                                                                  std::int64_t now = unix_now());

}  // namespace kestrune::commands::remote_bridge
