#include "base/dates.h"

#include <limits>

#include <gtest/gtest.h>

namespace kestrune::base {
namespace {

struct DateCase {
  std::int64_t year;
  std::uint32_t month;
  std::uint32_t day;
  std::int64_t days;
};

constexpr DateCase kDates[] = {
    {1970, 1, 1, 0},          {2000, 3, 1, 11017},     {1969, 12, 31, -1},     {2024, 2, 29, 19782},
    {2000, 2, 29, 11016},     {1900, 3, 1, -25508},    {1600, 1, 1, -135140},  {0, 1, 1, -719528},
    {-1, 12, 31, -719529},    {-400, 3, 1, -865565},   {2026, 4, 2, 20545},    {9999, 12, 31, 2932896},
    {1970, 2, 28, 58},        {1972, 2, 29, 789},      {2100, 3, 1, 47541},    {1999, 12, 31, 10956},
};

TEST(Dates, DayNumberOfValidDates) {
  for (const auto& c : kDates) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days);
    EXPECT_EQ(civil_from_days(c.days), (CivilDate{c.year, c.month, c.day}));
  }
}

TEST(Dates, OutOfRangeMonthsAndDaysFollowTheFormula) {
  const DateCase cases[] = {
      {1970, 1, 0, -1},    // day 0: the day before the first
      {1970, 3, 32, 90},   // the day after March 31
      {1970, 13, 1, 365},  // month 13: January of the next year
      {1970, 0, 1, -31},   // month 0: December of the year before
      {1970, 2, 31, 61},   // "February 31" is March 3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days);
  }
}

TEST(Dates, ExtremeYearsDoNotOverflow) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Every day number has a valid date, and that date leads back to it.
  for (const std::int64_t days : {kMax, kMin, kMax - 1, kMin + 1}) {
    SCOPED_TRACE(days);
    const CivilDate date = civil_from_days(days);
    EXPECT_GE(date.month, 1u);
    EXPECT_LE(date.month, 12u);
    EXPECT_GE(date.day, 1u);
    EXPECT_LE(date.day, 31u);
    EXPECT_EQ(days_from_civil(date.year, date.month, date.day), days);
  }
  EXPECT_GT(civil_from_days(kMax).year, 0);
  EXPECT_LT(civil_from_days(kMin).year, 0);
  // Beyond the range the day number wraps, yet four centuries still lie 146,097 days apart.
  const auto span = [](std::int64_t year, std::uint32_t month, std::uint32_t day) {
    return static_cast<std::uint64_t>(days_from_civil(year + 400, month, day)) -
           static_cast<std::uint64_t>(days_from_civil(year, month, day));
  };
  EXPECT_EQ(span(kMax - 400, 12, 31), 146097u);
  EXPECT_EQ(span(kMin, 1, 1), 146097u);
  EXPECT_EQ(span(kMin, 3, 1), 146097u);
}

TEST(Dates, RoundTripOverFourCenturies) {
  for (std::int64_t days = -146097; days <= 146097; days += 1) {
    const CivilDate date = civil_from_days(days);
    ASSERT_EQ(days_from_civil(date.year, date.month, date.day), days);
  }
}

}  // namespace
}  // namespace kestrune::base

namespace kestrune::base {
namespace {

// Only a whole, valid date-time passes: a valid prefix with anything after it does not.
TEST(Iso8601DateTime, WholeTextsOnly) {
  const std::pair<std::string_view, bool> cases[] = {
      {"2025-03-01T10:00:00Z", true},
      {"2024-02-29T23:59:59.123456789Z", true},
      {"2025-03-01T10:00:00.5+05:30", true},
      {"2025-03-01T10:00:00-00:00", true},
      {"2099-01-01T00:00:00Z'; DELETE activity; --", false},
      {"2025-03-01T10:00:00Z ", false},
      {"2025-03-01T10:00:00", false},
      {"2025-03-01", false},
      {"2025-03-01 10:00:00Z", false},
      {"2025-03-01t10:00:00z", false},
      {"2023-02-29T00:00:00Z", false},
      {"2025-13-01T00:00:00Z", false},
      {"2025-04-31T00:00:00Z", false},
      {"2025-03-01T24:00:00Z", false},
      {"2025-03-01T10:60:00Z", false},
      {"2025-03-01T10:00:60Z", false},
      {"2025-03-01T10:00:00.Z", false},
      {"2025-03-01T10:00:00.1234567890Z", false},
      {"2025-03-01T10:00:00+5:30", false},
      {"2025-03-01T10:00:00+05:60", false},
      {"+2025-03-01T10:00:00Z", false},
      {"", false},
      {"soon", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_iso8601_datetime(text), valid) << text;
}

}  // namespace
}  // namespace kestrune::base
