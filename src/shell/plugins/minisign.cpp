/*
 * Reads minisign keys and signatures and checks them with OpenSSL's Ed25519. parse_public_key and
 * parse_signature unwrap the text and cut the decoded bytes into fixed fields. verify then
 * compares the key ids, checks the signature over the data and ends with verify_trusted_comment,
 * which checks the second signature. The untrusted comment lines only serve to recognise the
 * format; neither signature covers them.
 */
#include "shell/plugins/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/base64.h"
#include "base/text_lines.h"

namespace kestrune::shell::plugins::minisign {
namespace {

// Ed25519 does its own hashing, so no digest is named and the message goes in whole.
// EVP_DigestVerify may return 0 or a negative value on failure, so only 1 counts as a match.
// `signature` must point to 64 bytes.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* signature,
                    const std::uint8_t* message, std::size_t size) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(ctx.get(), signature, 64, message, size) == 1;
}

// The text itself when it already looks like minisign's lines, else its Base64 decoding.
std::expected<std::string, std::string> file_text(std::string_view text) {
  // Base64 has no colon, so an encoded file cannot be taken for a plain one.
  if (text.starts_with("untrusted comment:")) return std::string(text);
  return base64_decode(text);
}

}  // namespace

// A file's Base64 may end with a line break or blanks; the rest is read strictly.
std::expected<std::string, std::string> base64_decode(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  auto decoded = base::base64_decode(text);
  if (!decoded) return std::unexpected("invalid Base64: " + decoded.error());
  return decoded;
}

// The id is stored low byte first, so the bytes are read from 7 down to 0. With 0x0A in byte 7 the
// text starts at "A", not "0A". The cut stops at size() - 1, so at least one digit stays.
std::string PublicKey::key_id_hex() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 7; i >= 0; --i) {
    out += kHex[key_id[i] >> 4];
    out += kHex[key_id[i] & 15];
  }
  // minisign prints the id as a number: no leading zeros.
  out.erase(0, std::min(out.find_first_not_of('0'), out.size() - 1));
  return out;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
  std::string key_line;
  // 42 key bytes make 56 Base64 characters (42 / 3 * 4), which tells the bare key line from a
  // whole key file in Base64.
  if (text.find('\n') == std::string_view::npos && text.size() == 56) {
    key_line = text;  // the bare key line
  } else {
    auto file = file_text(text);
    if (!file) return std::unexpected("invalid public key: " + file.error());
    auto lines = base::split_lines_trim_cr(*file);
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) {
      return std::unexpected("invalid public key: expected a comment line and a key line");
    }
    key_line = lines[1];
  }
  auto bytes = base64_decode(key_line);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42. This test must come before the copies
  // below, which read up to the last of these bytes.
  if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed") {
    return std::unexpected("invalid public key: the key line is not an Ed25519 minisign key");
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  auto file = file_text(text);
  if (!file) return std::unexpected("invalid signature: " + file.error());
  auto lines = base::split_lines_trim_cr(*file);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with(kTrusted)) {
    return std::unexpected("invalid signature: expected the four lines of a minisign signature");
  }
  auto bytes = base64_decode(lines[1]);
  // 2 + 8 + 64 bytes: laid out like the key line, with the signature in place of the key.
  if (!bytes || bytes->size() != 74) return std::unexpected("invalid signature: bad signature line");
  Signature signature;
  std::string_view algorithm = std::string_view(*bytes).substr(0, 2);
  // The key line carries "Ed" in either case; only the signature tells whether the data was hashed
  // first.
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm == "Ed") {
    signature.prehashed = false;
  } else {
    return std::unexpected("invalid signature: unknown signature algorithm");
  }
  std::memcpy(signature.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(signature.signature.data(), bytes->data() + 10, 64);
  // The text after the prefix has to stay as it is, because the global signature covers it.
  signature.trusted_comment = lines[2].substr(kTrusted.size());
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return std::unexpected("invalid signature: bad global signature");
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::string_view data) {
  if (key.key_id != signature.key_id) {
    return std::unexpected("the signature was made with another key than " + key.key_id_hex());
  }
  std::string message(data);
  // The 64-byte digest takes the data's place as the signed message. This is plain Ed25519 over a
  // hash, not the Ed25519ph variant.
  if (signature.prehashed) {
    unsigned char digest[64];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_blake2b512(), nullptr) != 1) {
      return std::unexpected("cannot hash the data");
    }
    message.assign(reinterpret_cast<const char*>(digest), size);
  }
  if (!ed25519_verify(key.key, signature.signature.data(),
                      reinterpret_cast<const std::uint8_t*>(message.data()), message.size())) {
    return std::unexpected("the signature does not match the data");
  }
  return verify_trusted_comment(key, signature);
}

std::expected<void, std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature) {
  // Tested here as well, since this can be called without verify. Success here says nothing about
  // the data.
  if (key.key_id != signature.key_id) {
    return std::unexpected("the signature was made with another key than " + key.key_id_hex());
  }
  // The signed text is the 64 signature bytes followed by the comment. That ties the comment to
  // this one signature: moved to another, it no longer matches.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), 64);
  global += signature.trusted_comment;
  if (!ed25519_verify(key.key, signature.global_signature.data(),
                      reinterpret_cast<const std::uint8_t*>(global.data()), global.size())) {
    return std::unexpected("the signature's trusted comment has been altered");
  }
  return {};
}

}  // namespace kestrune::shell::plugins::minisign
