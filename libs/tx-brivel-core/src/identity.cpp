/*
 * Creates a device's identity and keeps it in a file as JSON with the id and secret key in hex.
 * Loading reads the file when it exists and otherwise generates an identity and saves it before
 * handing it out. The public key is not stored but computed again from the secret. Since the text
 * and the decoded bytes contain the secret key, the working buffers are wiped on the way out.
 */
#include "tx_brivel_core/identity.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/utf8.h"

namespace tx_brivel_core {
namespace fs = std::filesystem;
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits are checked before the total length, so a bad digit is reported even in text of the wrong
// size. Four valid digits with N = 16 give "expected 16 bytes, got 2".
template <std::size_t N>
Result<std::array<std::uint8_t, N>> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::unexpected(BrivelError::invalid_code_format("odd hex length"));
  std::string bytes;
  // Reserving the full size up front keeps the string from reallocating, which would leave part of
  // a secret behind in freed memory.
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) {
      wipe_bytes(bytes.data(), bytes.size());
      return std::unexpected(BrivelError::invalid_code_format("invalid hex"));
    }
    bytes += static_cast<char>(high << 4 | low);
  }
  if (bytes.size() != N) {
    // The count is taken before the wipe only for the message; this exit clears the scratch bytes
    // like the others.
    const auto got = bytes.size();
    wipe_bytes(bytes.data(), bytes.size());
    return std::unexpected(BrivelError::invalid_code_format("expected " + std::to_string(N) + " bytes, got " +
                                                            std::to_string(got)));
  }
  std::array<std::uint8_t, N> out{};
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), N, out.begin());
  wipe_bytes(bytes.data(), bytes.size());
  return out;
}

}  // namespace

Result<Bytes16> decode_hex16(std::string_view text) { return decode_hex<16>(text); }
Result<Bytes32> decode_hex32(std::string_view text) { return decode_hex<32>(text); }

Identity Identity::generate(std::string display_name) {
  Identity identity;
  identity.display_name = std::move(display_name);
  random_bytes(identity.device_id);
  SecretKey secret;
  random_bytes(secret.bytes());
  identity.keys = keypair(secret.bytes());
  return identity;
}

// The display name is used only for a new identity; an existing file keeps the name stored in it.
// A file that cannot be parsed or decoded yields an error and is left as it is, so a damaged
// identity is not silently replaced.
Result<Identity> IdentityFile::load_or_create(const fs::path& path, const std::string& display_name) {
  std::error_code status_error;
  (void)fs::status(path, status_error);
  if (status_error || !fs::exists(path, status_error)) {
    auto identity = Identity::generate(display_name);
    // An identity that could not be saved is not returned, since the next start would come up with
    // a different one.
    if (auto saved = save(identity, path); !saved) return std::unexpected(saved.error());
    return identity;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(BrivelError::io(std::error_code(errno, std::generic_category()).message()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  const auto wipe_text = [&] { wipe_bytes(text.data(), text.size()); };
  if (in.bad()) {
    wipe_text();
    return std::unexpected(BrivelError::io("could not read the identity file"));
  }
  if (!kestrune::base::is_valid_utf8(text)) {
    wipe_text();
    return std::unexpected(BrivelError::io("stream did not contain valid UTF-8"));
  }
  auto file = kestrune::records::from_text<IdentityFile>(text);
  // Wiped before the result is looked at, so a parse error takes the same path as success.
  wipe_text();
  if (!file) return std::unexpected(BrivelError::json(file.error()));
  auto device_id = decode_hex16(file->device_id);
  if (!device_id) return std::unexpected(device_id.error());
  auto secret = decode_hex32(file->secret_key);
  if (!secret) return std::unexpected(secret.error());
  Identity identity;
  identity.display_name = file->display_name;
  identity.device_id = *device_id;
  identity.keys = Identity::keypair(*secret);
  // The key pair has been built from these bytes by now, so this copy is no longer needed.
  wipe_bytes(secret->data(), secret->size());
  return identity;
}

Result<void> IdentityFile::save(const Identity& identity, const fs::path& path) {
  // A bare file name has no parent directory to create. Directories that exist already are not an
  // error.
  if (path.has_parent_path()) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return std::unexpected(BrivelError::io(error.message()));
  }
  IdentityFile file;
  file.device_id = hex_encode(identity.device_id);
  file.secret_key = hex_encode(identity.keys.secret.bytes());
  file.display_name = identity.display_name;
  std::string text = kestrune::records::to_pretty_text(file);
  // Written to an owner-only temporary file and renamed over, so no reader sees it half written
  // and no other user can read it at any moment.
  auto written = kestrune::base::write_file_atomically(path, text);
  // Done before the write result is tested, so a failed write clears the text too.
  wipe_bytes(text.data(), text.size());
  if (!written) return std::unexpected(BrivelError::io(written.error()));
  return {};
}

}  // namespace tx_brivel_core
