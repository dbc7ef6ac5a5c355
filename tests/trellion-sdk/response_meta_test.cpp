// Request id, cost and model from the reply headers.

#include <gtest/gtest.h>

#include "trellion/sdk/response_meta.h"

namespace trellion::sdk {
namespace {

// Feeds header lists to ResponseMeta::from_headers and compares the id, cost and model that come
// out; the checks share no state.
TEST(ResponseMetaHeaders, ReadsCostTicksStrictly) {
  // Anything but an optional single sign and decimal digits within 64 bits reads as 0, so
  // 9223372036854775807 is kept and the next number up gives 0.
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"+42", 42},  {"-7", -7}, {"0", 0},   {" 5", 0},  {"5 ", 0},   {"4.2", 0},
      {"", 0},      {"+", 0},   {"-", 0},   {"1e3", 0}, {"++1", 0},  {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},  {"9223372036854775808", 0}, {"0x10", 0},
  };
  for (const auto& [value, ticks] : cases) {
    EXPECT_EQ(ResponseMeta::from_headers({{"X-TAI-Cost-Ticks", value}}).cost_ticks, ticks) << value;
  }
}

TEST(ResponseMetaHeaders, DropsUnusableTextValuesOnly) {
  // The id comes twice, in two spellings that differ only in case: names match without regard to
  // case and the first value wins.
  auto meta = ResponseMeta::from_headers({{"x-tai-request-id", "r-9"},
                                          {"X-TAI-Model", "gr\xC3\xB6k"},
                                          {"X-TAI-Cost-Ticks", "12"},
                                          {"X-TAI-Request-Id", "second value ignored"}});
  EXPECT_EQ(meta.request_id, "r-9");
  EXPECT_EQ(meta.model, "");  // a byte of 128 or more
  EXPECT_EQ(meta.cost_ticks, 12);

  auto none = ResponseMeta::from_headers({});
  EXPECT_EQ(none.request_id, "");
  EXPECT_EQ(none.cost_ticks, 0);
  EXPECT_EQ(ResponseMeta::from_headers({{"X-TAI-Model", "a\tb"}}).model, "a\tb");
}

}  // namespace
}  // namespace trellion::sdk
