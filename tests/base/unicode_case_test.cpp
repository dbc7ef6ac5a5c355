// The one Unicode lower case: the root locale's full mapping, as the gallery filter, the batch
// endpoint choice, the guards and the toolkits compare texts.
#include "base/unicode_case.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune::base {
namespace {

TEST(UnicodeLower, MapsWithTheRootLocale) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"GPT-Image-1", "gpt-image-1"},
      {"ÉCOLE Ünïcödé", "école ünïcödé"},
      // Final sigma takes its final form; dotted capital I keeps its combining dot (no Turkish rule).
      {"ΟΔΟΣ ΣΑΣ", "οδος σας"},
      {"İ", "i\xCC\x87"},
      // Longer than the input in UTF-8; a letter without case stays.
      {"Ⱥ", "ⱥ"},
      {"日本", "日本"},
      // Invalid bytes come out as U+FFFD rather than passing through.
      {"A\xFF"
       "B",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kestrune::base
