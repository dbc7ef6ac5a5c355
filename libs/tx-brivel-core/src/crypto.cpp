/*
 * Derives key pairs and session keys on Curve25519, seals and opens payloads with
 * XChaCha20-Poly1305, and offers BLAKE3 hashing and hex output. Two devices that swap public keys
 * reach the same session key, since each combines its own secret with the other's public key and
 * runs the result through BLAKE3 key derivation. That key then serves encrypt_payload and
 * decrypt_payload, which agree on a layout of nonce, ciphertext and tag.
 */
#include "tx_brivel_core/crypto.h"

#include <cstdlib>
#include <mutex>

#include <sodium.h>

extern "C" {
#include "blake3.h"
}

namespace tx_brivel_core {
namespace {

// sodium_init returns 1 when the library is already set up, so only a negative result is a
// failure. The process ends then, because no caller could go on without working random numbers.
void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();
  });
}

// Standard X25519 clamping: the low three bits are cleared, the top bit is cleared and bit 254 is
// set. A last byte of 0xFF becomes 0x3F, then 0x7F.
void clamp(std::array<std::uint8_t, 32>& scalar) {
  scalar[0] &= 0xF8;
  scalar[31] &= 0x3F;
  scalar[31] |= 0x40;
}

std::string_view as_chars(const std::array<std::uint8_t, 32>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// sodium_memzero is not optimised away, as a plain memset on a buffer about to die may be.
void wipe_bytes(void* data, std::size_t size) { sodium_memzero(data, size); }

void random_bytes(std::span<std::uint8_t> out) {
  ensure_sodium();
  randombytes_buf(out.data(), out.size());
}

KeyPair keypair_from_secret(const Bytes32& secret) {
  ensure_sodium();
  KeyPair pair;
  // The secret is kept as given and only a copy is clamped, so what is saved and loaded again
  // stays byte for byte the same. derive_session_key clamps its own copy too, which keeps both
  // results on the same scalar.
  pair.secret.bytes() = secret;
  SecretKey clamped(secret);
  clamp(clamped.bytes());
  crypto_scalarmult_curve25519_base(pair.public_key.data(), clamped.bytes().data());
  return pair;
}

Result<SessionKey> derive_session_key(const SecretKey& own_secret, const Bytes32& peer_public_key) {
  ensure_sodium();
  SecretKey clamped(own_secret);
  clamp(clamped.bytes());
  Secret<32> shared;
  // libsodium refuses an all-zero result itself; the check below says so plainly.
  const int rc = crypto_scalarmult_curve25519(shared.bytes().data(), clamped.bytes().data(), peer_public_key.data());
  // A peer key of low order leads to an all-zero shared value whatever the own secret is, so it is
  // refused as an invalid public key.
  if (rc != 0 || sodium_is_zero(shared.bytes().data(), shared.bytes().size())) {
    return std::unexpected(BrivelError::invalid_public_key());
  }
  SessionKey key(blake3_derive_key(kSessionKeyLabel, as_chars(shared.bytes())));
  return key;
}

Result<std::string> encrypt_payload(const SessionKey& key, std::string_view plaintext) {
  ensure_sodium();
  if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX) {
    return std::unexpected(BrivelError::encryption_failed());
  }
  // kSealOverhead has to equal the 24-byte nonce plus the 16-byte tag, so an empty plaintext seals
  // to 40 bytes. The random nonce is written at the front first, because the cipher call reads it
  // from there.
  std::string sealed(plaintext.size() + kSealOverhead, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(out, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &written,
                                                 reinterpret_cast<const unsigned char*>(plaintext.data()),
                                                 plaintext.size(), nullptr, 0, nullptr, out,
                                                 key.bytes().data()) != 0) {
    return std::unexpected(BrivelError::encryption_failed());
  }
  return sealed;
}

Result<std::string> decrypt_payload(const SessionKey& key, std::string_view sealed) {
  ensure_sodium();
  // Without this test the subtractions below would wrap around for short input. The body passed to
  // the cipher still includes the tag, hence two different lengths.
  if (sealed.size() < kSealOverhead) return std::unexpected(BrivelError::decryption_failed());
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  const std::size_t body = sealed.size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  std::string plain(sealed.size() - kSealOverhead, '\0');
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &written, nullptr,
                                                 in + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, body, nullptr,
                                                 0, in, key.bytes().data()) != 0) {
    return std::unexpected(BrivelError::decryption_failed());
  }
  return plain;
}

Bytes32 blake3_hash(std::string_view data) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, data.data(), data.size());
  Bytes32 out{};
  blake3_hasher_finalize(&hasher, out.data(), out.size());
  return out;
}

Bytes32 blake3_derive_key(std::string_view context, std::string_view key_material) {
  blake3_hasher hasher;
  blake3_hasher_init_derive_key_raw(&hasher, context.data(), context.size());
  blake3_hasher_update(&hasher, key_material.data(), key_material.size());
  Bytes32 out{};
  blake3_hasher_finalize(&hasher, out.data(), out.size());
  // The hasher state has absorbed the key material, so it is cleared before the stack space is
  // reused.
  wipe_bytes(&hasher, sizeof hasher);
  return out;
}

// Lower case, two digits per byte, high half first: 0xAF gives "af".
std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xf];
  }
  return out;
}

}  // namespace tx_brivel_core
