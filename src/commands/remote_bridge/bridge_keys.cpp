/*
 * Derives Ed25519 key pairs from seeds, and signs and checks device tokens through OpenSSL's EVP
 * interface. Both signing overloads meet in sign_claims, which encodes header and claims, signs
 * the joined text and appends the signature. verify_bridge_token goes the other way: it splits the
 * text, checks the signature, and only then decodes and reads the claims; verify_bridge_jwt
 * narrows that answer to two fields. No state is kept between calls. Deriving and checking report
 * failure as error text, while signing has no error result.
 */
#include "commands/remote_bridge/bridge_keys.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/http_reason.h"

namespace kestrune::commands::remote_bridge {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Signed and sent as exactly these bytes. Checking does not read the header back: the key type
// alone fixes the algorithm.
constexpr std::string_view kHeader = R"({"alg":"EdDSA","typ":"JWT"})";
// The signature library's generic texts; OpenSSL's queue says nothing a device could use.
constexpr std::string_view kSignatureError = "signature error";

// The view borrows the bytes, so the container must outlive it.
std::string_view as_text(const auto& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::int64_t unix_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::expected<SigningKey, std::string> signing_key_from_seed(const Ed25519Seed& seed) {
  Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), &EVP_PKEY_free);
  SigningKey key{seed, {}};
  // Goes in as the room available and comes back as the length written, hence the comparison
  // below.
  std::size_t size = key.public_key.size();
  if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), key.public_key.data(), &size) != 1 ||
      size != key.public_key.size()) {
    // OpenSSL's error queue belongs to the thread and outlasts the call; entries left here could
    // be taken for the failure of a later, unrelated call.
    ERR_clear_error();
    return std::unexpected(std::string("derive signing key: ") + std::string(kSignatureError));
  }
  return key;
}

namespace {

std::string sign_claims(const SigningKey& key, std::string_view device_id, std::string_view device_name,
                        const std::optional<std::string_view>& pairing_id, std::int64_t now) {
  // A negative time would wrap in the unsigned casts below: -1 would become 18446744073709551615.
  // With now = 1000, "iat" is 1000 and "exp" 2593000.
  if (now < 0) now = 0;
  // nlohmann::json keeps its keys sorted, which is the claims' order.
  nlohmann::json claims = {{"exp", static_cast<std::uint64_t>(now) + kTokenLifetimeSeconds},
                           {"iat", static_cast<std::uint64_t>(now)},
                           {"name", std::string(device_name)},
                           {"sub", std::string(device_id)}};
  // Without a pairing the claim is left out, not written as null; the session's pairing check
  // tells the two kinds of token apart by its presence.
  if (pairing_id) claims["pid"] = std::string(*pairing_id);
  // The replace handler turns invalid UTF-8 in a device name into U+FFFD, where the default
  // handler would throw.
  const std::string input = base::base64url_encode(kHeader) + "." +
                            base::base64url_encode(claims.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  std::array<std::uint8_t, 64> signature{};
  std::size_t size = signature.size();
  Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.seed.data(), key.seed.size()), &EVP_PKEY_free);
  // Ed25519 does its own hashing, so the digest argument must be null and the whole input goes
  // through one EVP_DigestSign call.
  MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 over 32 valid bytes cannot fail but for memory; a failed signature never verifies.
  if (!pkey || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &size, reinterpret_cast<const unsigned char*>(input.data()),
                     input.size()) != 1) {
    ERR_clear_error();
    signature.fill(0);
  }
  return input + "." + base::base64url_encode(as_text(signature));
}

}  // namespace

std::string sign_bridge_jwt(const SigningKey& key, std::string_view device_id, std::string_view device_name,
                            std::int64_t now) {
  return sign_claims(key, device_id, device_name, std::nullopt, now);
}

// The type of the fourth argument picks the overload: a text is the pairing id, an integer is
// `now`.
std::string sign_bridge_jwt(const SigningKey& key, std::string_view device_id, std::string_view device_name,
                            std::string_view pairing_id, std::int64_t now) {
  return sign_claims(key, device_id, device_name, pairing_id, now);
}

// Drops "pid" and "iat", so a caller that must match the token to a stored pairing needs
// verify_bridge_token.
std::expected<std::pair<std::string, std::string>, std::string> verify_bridge_jwt(
    const Ed25519PublicKey& public_key, std::string_view token, std::int64_t now) {
  auto claims = verify_bridge_token(public_key, token, now);
  if (!claims) return std::unexpected(claims.error());
  return std::pair{std::move(claims->device_id), std::move(claims->device_name)};
}

std::expected<BridgeTokenClaims, std::string> verify_bridge_token(const Ed25519PublicKey& public_key,
                                                                  std::string_view token, std::int64_t now) {
  const auto first = token.find('.');
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  // Exactly two dots pass. For "aa.bb.cc" they are at 2 and 5, so the signed input is "aa.bb" and
  // the payload "bb".
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::unexpected(std::string("invalid token format"));
  }
  // The signature covers the encoded text as received; decoding and writing the JSON anew could
  // change bytes and break the match.
  const std::string_view input = token.substr(0, second);
  const std::string_view payload_part = token.substr(first + 1, second - first - 1);
  auto signature = base::base64url_decode(token.substr(second + 1));
  if (!signature) return std::unexpected("bad signature encoding: " + signature.error());
  if (signature->size() != 64) return std::unexpected("bad signature: " + std::string(kSignatureError));
  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
            &EVP_PKEY_free);
  MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Only 1 means a match: OpenSSL answers 0 for a wrong signature and may answer a negative value
  // for other errors. The && order keeps null pointers out of the calls.
  const bool verified =
      pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  ERR_clear_error();
  if (!verified) return std::unexpected("signature verification failed: " + std::string(kSignatureError));
  auto payload_bytes = base::base64url_decode(payload_part);
  if (!payload_bytes) return std::unexpected("bad payload encoding: " + payload_bytes.error());
  nlohmann::json payload;
  try {
    payload = nlohmann::json::parse(*payload_bytes);
  } catch (const nlohmann::json::exception&) {
    return std::unexpected("bad payload JSON: " + base::answer_not_understood(*payload_bytes));
  }
  // Stays 0 when "exp" is missing, negative or not an integer, which makes the token expired at
  // any positive `now`.
  std::uint64_t exp = 0;
  if (payload.is_object()) {
    if (auto it = payload.find("exp"); it != payload.end()) {
      if (it->is_number_unsigned()) exp = it->get<std::uint64_t>();
      else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) exp = it->get<std::uint64_t>();
    }
  }
  // The last second still counts: with "exp" 2593000 the token passes at 2593000 and fails at
  // 2593001.
  if (static_cast<std::uint64_t>(now < 0 ? 0 : now) > exp) return std::unexpected(std::string("token expired"));
  // A missing or non-text claim does not fail the check; it reads as "unknown".
  auto text_of = [&](const char* key) {
    if (payload.is_object())
      if (auto it = payload.find(key); it != payload.end() && it->is_string()) return it->get<std::string>();
    return std::string("unknown");
  };
  BridgeTokenClaims claims{text_of("sub"), text_of("name"), std::nullopt, 0};
  if (payload.is_object()) {
    if (auto it = payload.find("pid"); it != payload.end() && it->is_string()) claims.pairing_id = it->get<std::string>();
    // Not compared with `now` here; the session holds it against the pairing time when the stored
    // pairing has no id.
    if (auto it = payload.find("iat"); it != payload.end()) {
      if (it->is_number_unsigned()) claims.issued_at = it->get<std::uint64_t>();
      else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) claims.issued_at = it->get<std::uint64_t>();
    }
  }
  return claims;
}

}  // namespace kestrune::commands::remote_bridge
