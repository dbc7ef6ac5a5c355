#pragma once
// Calendar arithmetic in the proleptic Gregorian calendar, counted in days from 1970-01-01.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::base {

// Days from 1970-01-01 to year-month-day, negative before it. Any month and day are accepted;
// values out of range give whatever the formula yields. Results beyond the 64-bit range wrap.
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);

struct CivilDate {
  std::int64_t year = 1970;
  std::uint32_t month = 1;  // 1 to 12
  std::uint32_t day = 1;    // 1 to 31

  bool operator==(const CivilDate&) const = default;
};

// The date `days` after 1970-01-01 (the inverse of days_from_civil for valid dates).
CivilDate civil_from_days(std::int64_t days);

// The whole text is one date-time YYYY-MM-DDTHH:MM:SS, optionally with a fraction of 1 to 9
// digits, then "Z" or an offset ±HH:MM; every field in its range (no leap second). Nothing before
// or after it: a database cast that keeps a valid prefix must never be handed what follows.
bool is_iso8601_datetime(std::string_view text);

// UTC text of the form YYYY-MM-DDTHH:MM:SSZ for seconds since 1970-01-01.
std::string format_utc_iso8601(std::int64_t unix_seconds);

}  // namespace kestrune::base
