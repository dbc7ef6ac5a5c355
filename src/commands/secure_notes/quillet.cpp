/*
 * Turns a pasted link into the text of its note. The link's shape picks the path: a legacy token
 * leads to an answer that already holds the text, a secure link to hex ciphertext that is decoded,
 * decrypted and checked as UTF-8 before it is returned. Steps run in that order and the first
 * failure ends the work as a QuilletError. The functions share no state; the key travels as an
 * argument from the parsed link to the decryption.
 */
#include "commands/secure_notes/quillet.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "base/http_reason.h"
#include "base/utf8.h"
#include "commands/secure_notes/secure_note_records.h"
#include "net/http_client.h"

namespace kestrune::commands::secure_notes::quillet {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// True for empty text as well, so callers check the length first.
bool all_hex(std::string_view text) {
  for (const char c : text)
    if (!is_hex(c)) return false;
  return true;
}

// Needs a character that passed is_hex, since anything that is not a digit or a to f is computed
// as a capital: 'F' gives 15.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

QuilletError error(QuilletError::Kind kind, std::string detail = {}, std::uint16_t status = 0) {
  return QuilletError{kind, std::move(detail), status};
}

// The whole character that starts at byte `at`, never half of one.
std::string character_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte tells the length: 0xC3 is below 0xE0, so two bytes. The loop below stops early
  // at the end of the text or at a byte that is not a continuation, so broken UTF-8 is not
  // overrun.
  const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::size_t end = at + 1;
  while (end < text.size() && end < at + length && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return std::string(text.substr(at, end - at));
}

std::expected<std::vector<std::uint8_t>, QuilletError> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::unexpected(error(QuilletError::Kind::Hex, "Odd number of digits"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // Both digits are checked before either is converted, so the error names the first bad one by
    // its byte offset.
    for (std::size_t j = i; j < i + 2; ++j) {
      if (!is_hex(text[j]))
        return std::unexpected(error(QuilletError::Kind::Hex, "Invalid character '" + character_at(text, j) +
                                                                  "' at position " + std::to_string(j)));
    }
    // The first digit is the high half: "a7" becomes 10 * 16 + 7 = 167.
    bytes.push_back(static_cast<std::uint8_t>(hex_value(text[i]) << 4 | hex_value(text[i + 1])));
  }
  return bytes;
}

std::string_view after_last_slash(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  const auto slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// The service sets no limit; a stalled one must not hold the import for ever.
net::ClientOptions quillet_client_options() {
  return net::ClientOptions{.timeout = std::chrono::seconds(30)};
}

}  // namespace

std::string quillet_endpoint() {
  // A variable that is set but empty counts as unset.
  if (const char* base = std::getenv("KESTRUNE_QUILLET_BASE_URL"); base && *base) return base;
  return std::string(kQuilletEndpoint);
}

std::string QuilletError::text() const {
  switch (kind) {
    case Kind::InvalidLink: return "invalid token: expected 64-char hex string";
    case Kind::Network: return "network error: " + detail;
    case Kind::HttpStatus: return "HTTP " + std::to_string(status) + ": " + detail;
    case Kind::Json: return "JSON parse error: " + detail;
    case Kind::Decryption: return "decryption failed: wrong key or tampered data";
    case Kind::Hex: return "invalid hex: " + detail;
  }
  // Reached only by a value outside the enum, as every named kind returns above.
  return detail;
}

std::expected<QuilletLink, QuilletError> parse_link(std::string_view link) {
  // The part before "#" gives the id and the part after it the key. If either is not 32 hex
  // digits, the link is still tried as a legacy one below.
  if (const auto hash = link.find('#'); hash != std::string_view::npos) {
    const auto id = after_last_slash(link.substr(0, hash));
    const auto key = link.substr(hash + 1);
    if (id.size() == 32 && key.size() == 32 && all_hex(id) && all_hex(key))
      return SecureLink{std::string(id), std::string(key)};
  }
  // A bare token is taken as it stands; only text starting with "http" is cut at its last slash.
  const auto token = link.starts_with("http") ? after_last_slash(link) : link;
  if (token.size() == 64 && all_hex(token)) return LegacyLink{std::string(token)};
  return std::unexpected(error(QuilletError::Kind::InvalidLink));
}

std::expected<std::string, QuilletError> fetch_note(std::string_view link, std::string_view base_url) {
  auto parsed = parse_link(link);
  // A malformed link ends here, before any request is sent.
  if (!parsed) return std::unexpected(parsed.error());
  // Points into parsed, which must stay alive until the key is used in the last line. Null means a
  // legacy link.
  const auto* secure = std::get_if<SecureLink>(&*parsed);
  const std::string url = secure ? std::string(base_url) + "/api/v1/note/" + secure->id + "/consume"
                                 : std::string(base_url) + "/api/note/" + std::get<LegacyLink>(*parsed).token;
  const net::HttpClient client(quillet_client_options());
  auto answer = client.send(net::Request{.url = url});
  if (!answer) return std::unexpected(error(QuilletError::Kind::Network, answer.error().message));
  const auto status = static_cast<std::uint16_t>(answer->status);
  // Tested before the general case so that these two get a fixed message in place of the response
  // body.
  if (answer->status == 404 || answer->status == 410)
    return std::unexpected(error(QuilletError::Kind::HttpStatus, "note not found or already destroyed", status));
  if (answer->status != 200) return std::unexpected(error(QuilletError::Kind::HttpStatus, answer->body, status));
  // A reply that is not the record says its status and that it was not understood.
  const auto not_understood = [&] {
    return error(QuilletError::Kind::Json, base::not_understood_text(answer->status, answer->body));
  };
  if (!secure) {
    auto note = decode_legacy_response(answer->body);
    if (!note) return std::unexpected(not_understood());
    return std::move(note->content);
  }
  // The link's kind, not the answer's content, decides which record is expected.
  auto sealed = decode_consume_response(answer->body);
  if (!sealed) return std::unexpected(not_understood());
  return decrypt_note(sealed->encrypted, sealed->iv, secure->key);
}

std::expected<std::string, QuilletError> decrypt_note(std::string_view encrypted, std::string_view iv,
                                                      std::string_view key) {
  auto aes_key = derive_key(key);
  if (!aes_key) return std::unexpected(aes_key.error());
  return open_sealed(encrypted, iv, *aes_key);
}

// Hashes the decoded bytes, not the hex characters: 32 digits become 16 bytes, and their SHA-256
// is the 32 bytes AES-256 needs. The length of the key is not checked here; parse_link does that
// for links.
std::expected<std::array<std::uint8_t, 32>, QuilletError> derive_key(std::string_view key) {
  auto bytes = decode_hex(key);
  if (!bytes) return std::unexpected(bytes.error());
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes->data(), bytes->size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

std::expected<std::string, QuilletError> open_sealed(std::string_view encrypted, std::string_view iv,
                                                     const std::array<std::uint8_t, 32>& aes_key) {
  auto sealed = decode_hex(encrypted);
  if (!sealed) return std::unexpected(sealed.error());
  auto nonce = decode_hex(iv);
  if (!nonce) return std::unexpected(nonce.error());
  // Wrong sizes, cipher failures and text that is not UTF-8 share this one error; only malformed
  // hex is told apart.
  const auto failed = error(QuilletError::Kind::Decryption);
  constexpr std::size_t kTag = 16;
  // The tag is the last 16 bytes of the sealed data, so shorter input would make the subtraction
  // below wrap around. 21 sealed bytes leave 5 of text.
  if (nonce->size() != 12 || sealed->size() < kTag) return std::unexpected(failed);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                               &EVP_CIPHER_CTX_free);
  const auto text_size = sealed->size() - kTag;
  std::string plain(text_size, '\0');
  int written = 0;
  int final_written = 0;
  // Order matters: the cipher is chosen first, then the nonce length, then key and nonce. The tag
  // must be set before the final call, which is where it is verified; until that succeeds, plain
  // holds unverified bytes and must not be returned.
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, aes_key.data(), nonce->data()) != 1 ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written, sealed->data(),
                        static_cast<int>(text_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTag, sealed->data() + text_size) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &final_written) != 1)
    return std::unexpected(failed);
  plain.resize(static_cast<std::size_t>(written + final_written));
  if (!base::is_valid_utf8(plain)) return std::unexpected(failed);
  return plain;
}

}  // namespace kestrune::commands::secure_notes::quillet
