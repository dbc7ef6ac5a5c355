#include "base/utf8.h"

#include <gtest/gtest.h>

namespace kestrune::base {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string bytes;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", "", true},
      {"plain ascii", "plain ascii", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"a\xFF" "b", "a" + kFffd + "b", false},
      {"\xC3", kFffd, false},                                   // cut short at the end
      {"\xE2\x82" "x", kFffd + "x", false},                     // one U+FFFD for the truncated sequence
      {"\xC0\xAF", kFffd + kFffd, false},                       // overlong: two invalid bytes
      {"\xED\xA0\x80", kFffd + kFffd + kFffd, false},           // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, false},  // above U+10FFFF
      {"\xF0\x9F\x98", kFffd, false},
      {"\x80\x80", kFffd + kFffd, false},                       // stray continuation bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_utf8_lossy(c.bytes), c.text);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_TRUE(is_valid_utf8(to_utf8_lossy(c.bytes)));
  }
}

TEST(Utf8, IncompleteTailIsOnlyAValidStartCutShort) {
  struct Case {
    std::string bytes;
    std::size_t tail;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"caf\xC3", 1},
      {"\xE2\x82", 2},
      {"x\xF0\x9F\x98", 3},
      {"\xE2\x82\xAC", 0},         // complete
      {"\xF0\x9F\x98\x80", 0},     // complete, its lead four bytes back
      {"\xC0", 0},                 // never a lead byte
      {"\xFF", 0},
      {"\xE0\x80", 0},             // invalid already, nothing to wait for
      {"\x80\x80\x80", 0},         // stray continuation bytes
      {"\xC3\xA9\xC3", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(incomplete_utf8_tail(c.bytes), c.tail);
  }
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  v1.0\n", "v1.0"},
      {"a b\nc", "a b\nc"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},              // no-break space, ideographic space
      {"\xE2\x80\xA8x\xC2\x85", "x"},              // line separator, next line
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},          // zero-width space is not white space
      {"x\xC3\xA9", "x\xC3\xA9"},
      {"\xE2\x80\x83", ""},                        // em space alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_whitespace(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace kestrune::base
