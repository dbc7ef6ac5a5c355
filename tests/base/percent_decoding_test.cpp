// The "%XY" escapes a web address's host and a proxy's login are read with.
#include "base/percent_decoding.h"

#include <gtest/gtest.h>

namespace kestrune::base {
namespace {

TEST(HexDigit, ReadsBothCasesAndNothingAroundThem) {
  EXPECT_EQ(hex_digit('0'), 0);
  EXPECT_EQ(hex_digit('9'), 9);
  EXPECT_EQ(hex_digit('a'), 10);
  EXPECT_EQ(hex_digit('F'), 15);
  // The characters next to the digit ranges, and bytes past ASCII.
  for (const char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\0', '\xe9'}) EXPECT_EQ(hex_digit(c), -1) << int(c);
}

TEST(PercentDecode, TurnsTwoDigitsIntoTheirByteAndLeavesTheRest) {
  EXPECT_EQ(percent_decode("a%40b%2fc%2F"), "a@b/c/");
  EXPECT_EQ(percent_decode("%ff%00x"), std::string("\xff\0x", 3));
  EXPECT_EQ(percent_decode("%%41"), "%A");
  EXPECT_EQ(percent_decode("plain+text"), "plain+text");
  // A '%' without two digits after it stays, with what follows.
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("a%"), "a%");
  EXPECT_EQ(percent_decode("a%4"), "a%4");
  EXPECT_EQ(percent_decode("%zz%4g"), "%zz%4g");
  EXPECT_EQ(percent_decode(""), "");
}

}  // namespace
}  // namespace kestrune::base
