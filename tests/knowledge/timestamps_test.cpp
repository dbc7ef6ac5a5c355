#include <gtest/gtest.h>

#include "knowledge/timestamps.h"

namespace kestrune::knowledge {
namespace {

// 2025-03-07T09:05:01Z
constexpr std::int64_t kMarch7 = 1741338301;

TEST(Timestamps, FormatsUtcSeconds) {
  EXPECT_EQ(format_iso8601(kMarch7), "2025-03-07T09:05:01Z");
  EXPECT_EQ(format_iso8601(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_iso8601(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(format_iso8601(253402300799), "9999-12-31T23:59:59Z");
  EXPECT_EQ(format_file_minute(kMarch7), "20250307-0905");
  EXPECT_EQ(format_file_minute(0), "19700101-0000");
  EXPECT_EQ(now_iso8601().size(), 20u);
}

TEST(Timestamps, ParsesFixedPositionFields) {
  EXPECT_EQ(parse_iso8601_secs("2025-03-07T09:05:01Z"), kMarch7);
  EXPECT_EQ(parse_iso8601_secs("2025-03-07T09:05:01"), kMarch7);          // no Z needed
  EXPECT_EQ(parse_iso8601_secs("2025/03/07 09:05:01.123+02"), kMarch7);   // separators and tail unread
  EXPECT_EQ(parse_iso8601_secs("1969-12-31T23:59:59Z"), -1);
  EXPECT_EQ(parse_iso8601_secs("-001-01-01T00:00:00Z").has_value(), true);
  EXPECT_FALSE(parse_iso8601_secs("2025-03-07T09:05"));
  EXPECT_FALSE(parse_iso8601_secs("yesterday at noon!!"));
  EXPECT_FALSE(parse_iso8601_secs("2025-03-07T09:05:0x"));
  EXPECT_FALSE(parse_iso8601_secs("2025-\xC3\xA9-07T09:05:01Z"));
}

TEST(Timestamps, RelativeAges) {
  const std::int64_t now = kMarch7;
  struct Case {
    std::int64_t ago;
    const char* text;
  };
  const Case cases[] = {{0, "just now"},       {59, "just now"},     {60, "1m ago"},     {61, "1m ago"},
                        {3599, "59m ago"},     {3600, "1h ago"},     {86399, "23h ago"}, {86400, "yesterday"},
                        {90000, "yesterday"},  {172800, "2d ago"},   {2591999, "29d ago"}};
  for (const auto& c : cases) {
    EXPECT_EQ(relative_time_at(format_iso8601(now - c.ago), now), c.text) << c.ago;
  }
  EXPECT_EQ(relative_time_at(format_iso8601(now - 31 * 86400), now), "2025-02-04");
  EXPECT_EQ(relative_time_at("not a timestamp", now), "just now");
  EXPECT_EQ(relative_time_at(format_iso8601(now + 500), now), "just now");
}

TEST(Timestamps, OldTimestampsShowTheirDatePartWhole) {
  const std::int64_t now = kMarch7;
  EXPECT_EQ(relative_time_at("2020-01-01T00:00:00Z", now), "2020-01-01");
}

}  // namespace
}  // namespace kestrune::knowledge
