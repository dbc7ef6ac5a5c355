#pragma once
// Key agreement and sealing: X25519 (RFC 7748) and XChaCha20-Poly1305 through libsodium, BLAKE3
// (plain hash and derive-key mode) from its reference C sources. Key material copied here is
// wiped before a call returns; a Secret wipes itself when released.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tx_brivel_core/error.h"

namespace tx_brivel_core {

using Bytes16 = std::array<std::uint8_t, 16>;
using Bytes32 = std::array<std::uint8_t, 32>;

// Overwrites `size` bytes with zeros in a way the compiler keeps.
void wipe_bytes(void* data, std::size_t size);

// Key bytes that are overwritten with zeros when released.
template <std::size_t N>
class Secret {
 public:
  Secret() = default;
  explicit Secret(const std::array<std::uint8_t, N>& bytes) : bytes_(bytes) {}
  Secret(const Secret& other) : bytes_(other.bytes_) {}
  Secret& operator=(const Secret& other) {
    if (this != &other) bytes_ = other.bytes_;
    return *this;
  }
  ~Secret() { wipe_bytes(bytes_.data(), N); }

  const std::array<std::uint8_t, N>& bytes() const { return bytes_; }
  std::array<std::uint8_t, N>& bytes() { return bytes_; }
  friend bool operator==(const Secret& a, const Secret& b) { return a.bytes_ == b.bytes_; }

 private:
  std::array<std::uint8_t, N> bytes_{};
};
using SecretKey = Secret<32>;
using SessionKey = Secret<32>;

// The secret as drawn (unclamped) and the public key derived from it.
struct KeyPair {
  SecretKey secret;
  Bytes32 public_key{};
};

// Fills `out` from the operating system's random source; a failing source ends the process.
void random_bytes(std::span<std::uint8_t> out);

// The public key of a secret; the clamping is applied to a copy.
KeyPair keypair_from_secret(const Bytes32& secret);
// BLAKE3 derive-key of the X25519 shared secret under the 16-byte pairing label. An all-zero
// shared secret (a low-order peer key) is InvalidPublicKey.
Result<SessionKey> derive_session_key(const SecretKey& own_secret, const Bytes32& peer_public_key);
// nonce (24 random bytes) + ciphertext + tag (16): always 40 bytes longer than the plaintext.
Result<std::string> encrypt_payload(const SessionKey& key, std::string_view plaintext);
Result<std::string> decrypt_payload(const SessionKey& key, std::string_view sealed);

inline constexpr std::size_t kSealOverhead = 40;
inline constexpr std::size_t kNonceLen = 24;  // the sealed text's first bytes
// Context labels, fixed ASCII: the pairing key derivation's and the relay discovery tag's.
inline constexpr std::string_view kSessionKeyLabel = "kestrune-pair-v1";
inline constexpr std::string_view kDiscoveryLabel = "kestrune-discovery-v01";
static_assert(kSessionKeyLabel.size() == 16 && kDiscoveryLabel.size() == 22);

Bytes32 blake3_hash(std::string_view data);
Bytes32 blake3_derive_key(std::string_view context, std::string_view key_material);

std::string hex_encode(std::span<const std::uint8_t> bytes);

}  // namespace tx_brivel_core
