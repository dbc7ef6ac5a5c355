#include "base/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrune::base {
namespace {

struct DecodeCase {
  const char* name;
  bool url;
  std::string text;
  std::optional<std::string> bytes;  // nothing: refused
  std::string error_prefix = "";
};

TEST(Base64, DecodesStrictlyInBothAlphabets) {
  const DecodeCase cases[] = {
      {"standard padded", false, "+/8=", std::string("\xfb\xff", 2)},
      {"standard empty", false, "", std::string()},
      {"standard missing padding", false, "+/8", std::nullopt, "Invalid padding"},
      {"standard url character", false, "-_8=", std::nullopt, "Invalid symbol 45, offset 0."},
      {"standard set trailing bits", false, "+/9=", std::nullopt, "Invalid last symbol 57, offset 2."},
      {"url unpadded", true, "-_8", std::string("\xfb\xff", 2)},
      {"url whole groups", true, "YWJj", std::string("abc")},
      {"url one byte", true, "YQ", std::string("a")},
      {"url empty", true, "", std::string()},
      {"url padding refused", true, "YQ==", std::nullopt, "Invalid symbol 61, offset 2."},
      {"url standard character refused", true, "+/8", std::nullopt, "Invalid symbol 43, offset 0."},
      {"url impossible length", true, "YWJjZ", std::nullopt, "Invalid input length"},
      {"url set trailing bits", true, "YR", std::nullopt, "Invalid last symbol 82, offset 1."},
      {"url blank refused", true, "YW Jj", std::nullopt, "Invalid symbol 32, offset 2."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.url ? base64url_decode(c.text) : base64_decode(c.text);
    if (c.bytes) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *c.bytes);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error_prefix);
    }
  }
}

TEST(Base64, UrlDecoderCanAcceptSetTrailingBits) {
  EXPECT_EQ(base64url_decode("YR", true), std::string("a"));
  EXPECT_FALSE(base64url_decode("YQ=", true));
}

TEST(Base64, UrlEncodingRoundTripsEveryLength) {
  std::string bytes;
  for (int n = 0; n < 70; ++n) {
    const std::string text = base64url_encode(bytes);
    EXPECT_EQ(text.size(), (bytes.size() * 4 + 2) / 3);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(base64url_decode(text), bytes);
    bytes.push_back(static_cast<char>(0xf8 + n));
  }
}

}  // namespace
}  // namespace kestrune::base
