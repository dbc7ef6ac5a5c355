#pragma once
// This device's lasting identity: a random 16-byte id, an X25519 key pair and a display name,
// kept in an identity file (owner-only) with the id and the secret in hexadecimal.

#include <filesystem>
#include <string>

#include "records/records.h"
#include "tx_brivel_core/crypto.h"
#include "tx_brivel_core/error.h"

namespace tx_brivel_core {

struct Identity {
  std::string display_name;
  Bytes16 device_id{};
  KeyPair keys;

  static Identity generate(std::string display_name);
  static KeyPair keypair(const Bytes32& secret) { return keypair_from_secret(secret); }
};

struct IdentityFile {
  std::string device_id;
  std::string secret_key;
  std::string display_name;

  IdentityFile() = default;
  IdentityFile(const IdentityFile&) = default;
  IdentityFile& operator=(const IdentityFile&) = default;
  ~IdentityFile() { wipe_bytes(secret_key.data(), secret_key.size()); }

  static Result<Identity> load_or_create(const std::filesystem::path& path, const std::string& display_name);
  static Result<void> save(const Identity& identity, const std::filesystem::path& path);
};
inline auto describe(kestrune::records::For<IdentityFile> r) {
  using R = IdentityFile;
  return r.record("IdentityFile", r.required("device_id", &R::device_id), r.required("secret_key", &R::secret_key),
                  r.required("display_name", &R::display_name));
}

// Hexadecimal of either case into exactly N bytes: "odd hex length", "invalid hex", or
// "expected N bytes, got M", as InvalidCodeFormat.
Result<Bytes16> decode_hex16(std::string_view text);
Result<Bytes32> decode_hex32(std::string_view text);

}  // namespace tx_brivel_core
