#pragma once
// Verification of minisign signatures (Ed25519, plain or over the BLAKE2b-512 hash of the
// data), as the update feed signs its downloads.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune::shell::plugins::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};

  std::string key_id_hex() const;  // as minisign prints it
};

struct Signature {
  bool prehashed = true;  // "ED": over BLAKE2b-512 of the data; "Ed": over the data itself
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// A public key given as the key file (its two lines), the Base64 of the key file, or the bare
// key line.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// A signature given as the .minisig file (four lines) or its Base64.
std::expected<Signature, std::string> parse_signature(std::string_view text);

// Checks the key id, the signature over the data and the signature over the trusted comment.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::string_view data);

// Checks the key id and the signature over the trusted comment only: the comment can be relied
// on before the data is there.
std::expected<void, std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature);

std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace kestrune::shell::plugins::minisign
