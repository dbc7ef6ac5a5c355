/*
 * Checks the bridge's device tokens, three base64url parts joined by dots and signed with Ed25519,
 * from both sides: what sign_bridge_jwt writes and what verify_bridge_jwt accepts. Keys come from
 * fixed seeds and the in-process checks pass the time in, so their results do not hang on the
 * clock. Odd payloads are signed here through OpenSSL directly, which gets them past the signature
 * check to the claims. A Node script judges tokens independently, so that test needs node and the
 * real time.
 */
#include "commands/remote_bridge/bridge_keys.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "process/child_process.h"

namespace kestrune::commands::remote_bridge {
namespace {

// The same fill byte gives the same key pair, so a second fill value stands for another bridge.
SigningKey key_of(std::uint8_t fill) {
  Ed25519Seed seed{};
  seed.fill(fill);
  return *signing_key_from_seed(seed);
}

// A token over any payload, signed with the bridge's key as the bridge signs its own.
std::string signed_over(const SigningKey& key, const std::string& payload) {
  const std::string input = base::base64url_encode(R"({"alg":"EdDSA","typ":"JWT"})") + "." +
                            base::base64url_encode(payload);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.seed.data(), key.seed.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  // Ed25519 hashes the message itself, so no digest is named and the signing is one call. `size`
  // goes in as the buffer's room and comes out as the bytes written.
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get());
  EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  return input + "." + base::base64url_encode(std::string_view(reinterpret_cast<const char*>(signature), size));
}

TEST(BridgeTokens, IssuedTokenVerifiesUntilItsExpirySecond) {
  const auto key = key_of(7);
  const std::int64_t now = 1'700'000'000;
  const std::string token = sign_bridge_jwt(key, "dev-1", "Phone \"A\" é", now);
  // The 27-byte header encodes to exactly 36 characters, so the dot is at 36 and the payload
  // starts at 37.
  EXPECT_EQ(token.substr(0, 36), "eyJhbGciOiJFZERTQSIsInR5cCI6IkpXVCJ9");
  const auto dot = token.find('.', 37);
  // 64 signature bytes make 86 characters without padding.
  EXPECT_EQ(token.size() - dot - 1, 86u);
  // The exact text pins the key order and a lifetime of 2,592,000 seconds (30 days).
  EXPECT_EQ(base::base64url_decode(token.substr(37, dot - 37)),
            R"({"exp":1702592000,"iat":1700000000,"name":"Phone \"A\" é","sub":"dev-1"})");
  // The expiry second itself still counts as valid; the next one does not.
  auto ok = verify_bridge_jwt(key.public_key, token, now + kTokenLifetimeSeconds);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->first, "dev-1");
  EXPECT_EQ(ok->second, "Phone \"A\" é");
  EXPECT_EQ(verify_bridge_jwt(key.public_key, token, now + kTokenLifetimeSeconds + 1).error(), "token expired");
}

TEST(BridgeTokens, RefusesDamagedTokensInCheckOrder) {
  const auto key = key_of(7);
  const std::string token = sign_bridge_jwt(key, "dev-1", "Phone", 1000);
  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  std::string tampered = token;
  // Swapping in a different letter keeps the encoding valid. Here "eyJl" becomes "eyAl", which
  // decodes to broken JSON, so a signature error shows that the signature is checked before the
  // payload is parsed.
  tampered[first + 3] = tampered[first + 3] == 'A' ? 'B' : 'A';
  // Decodes well but is one byte short, so it must fail on length rather than on encoding.
  const std::string short_signature =
      token.substr(0, second + 1) + base::base64url_encode(std::string(63, 'x'));
  struct Case {
    const char* name;
    std::string token;
    std::string error_prefix;
  } cases[] = {
      {"empty", "", "invalid token format"},
      {"two parts", token.substr(0, second), "invalid token format"},
      {"four parts", token + ".x", "invalid token format"},
      {"padded signature", token + "==", "bad signature encoding: "},
      {"63-byte signature", short_signature, "bad signature: "},
      {"tampered payload", tampered, "signature verification failed: "},
      {"other bridge's key", sign_bridge_jwt(key_of(9), "dev-1", "Phone", 1000), "signature verification failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = verify_bridge_jwt(key.public_key, c.token, 1000);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with(c.error_prefix)) << got.error();
  }
}

// What npm jose, an outside JWT library, makes of a token.
std::string jose_verdict(const std::string& token, const Ed25519PublicKey& key) {
  const std::vector<std::string> args = {KESTRUNE_BRIDGE_DEVICE_DIR "/verify-token.mjs", token,
                                         base::base64url_encode(std::string_view(
                                             reinterpret_cast<const char*>(key.data()), key.size()))};
  auto ran = process::run("node", args);
  // A refusal must therefore leave the script with exit code 0 and be told by its output.
  if (!ran || !ran->succeeded()) return "node failed";
  std::string out = ran->out.bytes;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(BridgeTokens, AnOutsideJwtLibraryAcceptsOursAndRefusesDamagedOnes) {
  const auto key = key_of(5);
  // The script is given no time, so the token has to be current by the real clock.
  const std::int64_t now = unix_now();
  const std::string token = sign_bridge_jwt(key, "dev-9", "Pixel", now);
  // Parsing without exceptions turns a refusal's plain text into a non-object, which the next
  // check reports.
  const auto verdict = nlohmann::json::parse(jose_verdict(token, key.public_key), nullptr, false);
  ASSERT_TRUE(verdict.is_object()) << jose_verdict(token, key.public_key);
  EXPECT_EQ(verdict["header"], (nlohmann::json{{"alg", "EdDSA"}, {"typ", "JWT"}}));
  EXPECT_EQ(verdict["claims"], (nlohmann::json{{"exp", now + kTokenLifetimeSeconds}, {"iat", now}, {"name", "Pixel"}, {"sub", "dev-9"}}));
  std::string tampered = token;
  tampered[40] = tampered[40] == 'A' ? 'B' : 'A';
  EXPECT_EQ(jose_verdict(tampered, key.public_key), "refused: ERR_JWS_SIGNATURE_VERIFICATION_FAILED");
  // Correctly signed, but it ran out ten seconds ago.
  EXPECT_EQ(jose_verdict(sign_bridge_jwt(key, "dev-9", "Pixel", now - kTokenLifetimeSeconds - 10), key.public_key),
            "refused: ERR_JWT_EXPIRED");
}

// At time 1000 an expiry of 9999999999 is far off, so the string and fractional cases fail for
// their type, not their value. 18446744073709551615 would be -1 if wrapped into an int64 and look
// expired; it must verify instead.
TEST(BridgeTokens, ReadsOnlyTheClaimsItNeedsFromASignedPayload) {
  const auto key = key_of(3);
  struct Case {
    const char* name;
    std::string payload;
    std::string error;  // empty: verifies
  } cases[] = {
      {"exp a string", R"({"exp":"9999999999","sub":"a"})", "token expired"},
      {"exp negative", R"({"exp":-1})", "token expired"},
      {"exp fractional", R"({"exp":9999999999.5})", "token expired"},
      {"exp absent", R"({"sub":"a","name":"b"})", "token expired"},
      {"an array", "[]", "token expired"},
      {"not JSON", "{", "bad payload JSON: the answer was not understood (not JSON)"},
      {"no sub or name", R"({"exp":9999999999})", ""},
      {"exp beyond int64", R"({"exp":18446744073709551615,"sub":7})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = verify_bridge_jwt(key.public_key, signed_over(key, c.payload), 1000);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error();
      // A name or subject that is absent, or a number such as 7, reads as "unknown" and does not
      // refuse the token.
      EXPECT_EQ(*got, (std::pair<std::string, std::string>{"unknown", "unknown"}));
    } else {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
    }
  }
}

}  // namespace
}  // namespace kestrune::commands::remote_bridge
