/*
 * Pins the building blocks of a browser sign-in to fixed values. On the way out these are random
 * bytes, digests and encodings, the PKCE pair and the state; on the way back, request_complete
 * tells when enough of the raw HTTP request has arrived, and the parsers pull out the code, state,
 * error or form field. The parser of the request line tells an absent field from an empty one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "commands/auth/base64url.h"
#include "base/uuid.h"
#include "commands/auth/callback_request.h"
#include "commands/auth/digest.h"
#include "commands/auth/pkce.h"
#include "commands/auth/random_source.h"
#include "commands/auth/url_codec.h"

namespace kestrune::commands::auth {
namespace {

// Accepts the base64url alphabet without the '=' padding. Empty text passes, so the callers check
// the length as well.
bool url_safe(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

TEST(Pkce, PairStateAndAKnownChallenge) {
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mJ92K27uhbUJU1p1r_wW1gFWFOEjXk"), "ngF5GsXcbwljx6u133FFr3Xht9xooA_DuaX_3QwODtc");
  const PkcePair pair = make_pkce_pair();
  // 32 bytes take 43 characters without padding: ten groups of three give 40, the last two bytes 3
  // more. The 22 of the state correspond to 16 bytes.
  EXPECT_EQ(pair.verifier.size(), 43u);
  EXPECT_EQ(pair.challenge.size(), 43u);
  EXPECT_TRUE(url_safe(pair.verifier) && url_safe(pair.challenge));
  EXPECT_EQ(pair.challenge, pkce_challenge(pair.verifier));
  const std::string state = make_state();
  EXPECT_EQ(state.size(), 22u);
  EXPECT_TRUE(url_safe(state));
  EXPECT_NE(make_state(), state);
}

TEST(RandomSource, WritesOnlyWhatIsAskedAndNeverRepeats) {
  std::array<std::uint8_t, 40> buffer{};
  // The 0xAB filling shows which bytes were left alone: those from 16 on in the first call, those
  // from 32 on in the second.
  buffer.fill(0xAB);
  random_bytes(buffer, 16);
  EXPECT_TRUE(std::all_of(buffer.begin() + 16, buffer.end(), [](std::uint8_t b) { return b == 0xAB; }));
  random_bytes(buffer, 40);  // at most 32
  EXPECT_TRUE(std::all_of(buffer.begin() + 32, buffer.end(), [](std::uint8_t b) { return b == 0xAB; }));
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::array<std::uint8_t, 32> out{};
    random_bytes(out, out.size());
    seen.insert(to_hex(out));
  }
  EXPECT_EQ(seen.size(), 100u);
  const std::string uuid = base::uuid_v4_text();
  ASSERT_EQ(uuid.size(), 36u);
  // Position 14 holds the version digit and 19 the variant, which is 8, 9, a or b in a version 4
  // UUID.
  EXPECT_EQ(uuid[14], '4');
  EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos);
}

TEST(Digest, KnownValues) {
  EXPECT_EQ(to_hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string key = "key";
  EXPECT_EQ(to_hex(hmac_sha256(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
                               "The quick brown fox jumps over the lazy dog")),
            "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

TEST(Base64Url, RoundTripsWithoutPadding) {
  // The bits 111110 111111 1111 become 62, 63 and, filled up with two zero bits, 60: the
  // characters -, _ and 8.
  EXPECT_EQ(base64url_encode(std::string_view("\xfb\xff", 2)), "-_8");
  EXPECT_EQ(base64url_decode("-_8"), std::string("\xfb\xff"));
  EXPECT_EQ(base64url_decode("eyJub25jZSI6Im4ifQ"), R"({"nonce":"n"})");
  EXPECT_FALSE(base64url_decode("eyJ="));
  EXPECT_FALSE(base64url_decode("a+b/"));
  // Five characters leave one over, and its 6 bits cannot make a byte.
  EXPECT_FALSE(base64url_decode("abcde"));
}

TEST(UrlCodec, EncodeAndBothDecoders) {
  EXPECT_EQ(percent_encode("http://127.0.0.1:43123"), "http%3A%2F%2F127.0.0.1%3A43123");
  EXPECT_EQ(percent_encode("a b~é"), "a%20b~%C3%A9");
  EXPECT_EQ(percent_encode("email profile openid"), "email%20profile%20openid");
  // percent_decode leaves '+' and broken escapes as they stand, and a byte that is not UTF-8
  // becomes U+FFFD. form_decode differs in turning '+' into a space, while %2B still gives a plus.
  const std::pair<std::string, std::string> percent[] = {
      {"4%2F0Ab", "4/0Ab"}, {"a+b%zz%4", "a+b%zz%4"}, {"%41%6a", "Aj"}, {"%ff", "\xEF\xBF\xBD"}, {"%", "%"}};
  for (const auto& [in, out] : percent) EXPECT_EQ(percent_decode(in), out) << in;
  EXPECT_EQ(form_decode("a+b%2Bc"), "a b+c");
  EXPECT_EQ(form_decode("a%zz"), "a%zz");
  EXPECT_EQ(form_decode("x%4"), "x%4");
}

TEST(CallbackRequest, CodeAndStateOfTheRequestLine) {
  struct Case {
    std::string request;
    std::optional<std::string> code, state, error;
  };
  // The second '?' ends the query, so a=1?code=x&state=S yields neither code nor state. Names are
  // matched by exact case and before decoding, hence Code and code%3Dy do not count, and the first
  // code wins. POST and a lower-case get yield nothing.
  const Case cases[] = {
      {"GET /?code=4%2F0Ab&scope=email&state=S HTTP/1.1\r\nHost: x\r\n\r\n", "4/0Ab", "S", {}},
      {"GET /?code=&state=S HTTP/1.1\r\n", "", "S", {}},
      {"GET /?code&state=S HTTP/1.1\r\n", "", "S", {}},
      {"GET /?error=access_denied&state=S HTTP/1.1\r\n", {}, "S", "access_denied"},
      {"GET /?a=1?code=x&state=S HTTP/1.1\r\n", {}, {}, {}},
      {"GET /?Code=x&code%3Dy&code=first&code=second HTTP/1.1\r\n", "first", {}, {}},
      {"POST /?code=x&state=S HTTP/1.1\r\n", {}, {}, {}},
      {"get /?code=x&state=S HTTP/1.1\r\n", {}, {}, {}},
      {"GET /callback HTTP/1.1\r\n", {}, {}, {}},
      {"GET \xC2\xA0 /?code=x HTTP/1.1\r\n", "x", {}, {}},  // U+00A0 is white space too
      {"", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const CallbackQuery query = parse_callback_code(c.request);
    EXPECT_EQ(query.code, c.code);
    EXPECT_EQ(query.state, c.state);
    EXPECT_EQ(query.error, c.error);
  }
}

TEST(CallbackRequest, FormPostFields) {
  const std::string post = "POST / HTTP/1.1\r\nContent-Length: 40\r\n\r\nstate=S&id_token=a+b%2Bc&id_token=second";
  EXPECT_EQ(parse_apple_form_post(post, "id_token"), "a b+c");
  EXPECT_EQ(parse_apple_form_post(post, "state"), "S");
  EXPECT_EQ(parse_apple_form_post(post, "ID_TOKEN"), std::nullopt);
  // The name is compared undecoded, so id%5Ftoken is not id_token.
  EXPECT_EQ(parse_apple_form_post("POST / HTTP/1.1\r\n\r\nid%5Ftoken=x", "id_token"), std::nullopt);
  EXPECT_EQ(parse_apple_form_post("POST / HTTP/1.1\r\nHost: x\r\n", "id_token"), std::nullopt);
  // A second blank line starts no new field, so state is not found after it.
  EXPECT_EQ(parse_apple_form_post("POST / HTTP/1.1\r\n\r\nid_token=x\r\n\r\nstate=y", "state"), std::nullopt);
}

TEST(CallbackRequest, CompleteOnceHeadAndDeclaredBodyArrived) {
  EXPECT_FALSE(request_complete(""));
  EXPECT_FALSE(request_complete("GET /?code=x HTTP/1.1\r\nHost: a\r\n"));
  EXPECT_TRUE(request_complete("GET /?code=x HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_FALSE(request_complete("POST / HTTP/1.1\r\ncontent-length: 5\r\n\r\nab"));
  EXPECT_TRUE(request_complete("POST / HTTP/1.1\r\nContent-Length:  5 \r\n\r\nabcde"));
  // A length that is no number counts as no body, so the blank line completes the request.
  EXPECT_TRUE(request_complete("POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n"));
}

}  // namespace
}  // namespace kestrune::commands::auth
