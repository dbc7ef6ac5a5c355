/*
 * Converts between text and the numeric Datetime and Duration values, with its own calendar
 * arithmetic and no use of the system's time zone. Formatting splits the seconds into a day number
 * and a time of day, then turns the day into a date. Parsing checks the fields, turns the date
 * back into a day number and takes off the zone offset, so the result is UTC. Both parsers must
 * use up the whole text, or they return nullopt.
 */
#include "db/surreal/time_text.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace kestrune::db::surreal {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: 0 for 1 March itself, (153 * 10 + 2) / 5 = 306 for 1 January.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days. For 1970-01-01 the era is 4 and doe is 135080, so 584388
  // + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of days_from_civil with the same March-based years: day 0 gives doe 135080, yoe 369 and
// mp 10, which is January, so the year goes from 1969 up to 1970.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  // Division truncates toward zero, so a negative day is shifted first to land in the era below;
  // doe then stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

bool is_leap_year(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// `month` must be 1 to 12, as it indexes the table; parse_rfc3339 tests that earlier in the same
// condition.
unsigned days_in_month(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// On false, `out` may be untouched or hold part of a number, so it counts only after true.
bool read_digits(std::string_view text, std::size_t at, std::size_t count, unsigned& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

}  // namespace

std::string format_rfc3339(const Datetime& instant) {
  std::int64_t days = instant.secs / kSecondsPerDay;
  std::int64_t rest = instant.secs % kSecondsPerDay;
  // Rounds down for instants before 1970: secs = -1 becomes day -1 and second 86399, which is
  // 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  const Civil date = civil_from_days(days);
  char buffer[64];
  int written = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                              static_cast<long long>(date.year), date.month, date.day,
                              static_cast<long long>(rest / 3600),
                              static_cast<long long>(rest / 60 % 60),
                              static_cast<long long>(rest % 60));
  std::string out(buffer, static_cast<std::size_t>(written));
  if (instant.nanos != 0) {
    std::snprintf(buffer, sizeof buffer, "%09u", instant.nanos);
    std::string fraction(buffer);
    // Digits are cut only when they are zeros: 120000000 leaves "120", and 1000 leaves "000001".
    if (instant.nanos % 1000000 == 0) {
      fraction.resize(3);
    } else if (instant.nanos % 1000 == 0) {
      fraction.resize(6);
    }
    out += "." + fraction;
  }
  out += "Z";
  return out;
}

std::optional<Datetime> parse_rfc3339(std::string_view text) {
  unsigned year, month, day, hour, minute, second;
  // The length test stands before the first direct index, so positions up to 18 exist from there
  // on.
  if (!read_digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !read_digits(text, 5, 2, month) || text[7] != '-' || !read_digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !read_digits(text, 11, 2, hour) ||
      text[13] != ':' || !read_digits(text, 14, 2, minute) || text[16] != ':' ||
      !read_digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  // A day the month does not have is refused, not rolled into the next month.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::size_t at = 19;
  std::uint32_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Digits after the ninth are read but dropped, so the fraction is truncated and nanos stays
      // below 1000000000.
      if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".12" is 12, multiplied by ten seven times to
    // 120000000.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  std::int64_t offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    unsigned offset_hours, offset_minutes;
    if (!read_digits(text, at + 1, 2, offset_hours) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !read_digits(text, at + 4, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59) {
      return std::nullopt;
    }
    // The cast comes before the sign, as the sum is unsigned. The offset is subtracted below:
    // 10:00:00+02:00 is 08:00:00 UTC.
    offset = static_cast<std::int64_t>(offset_hours * 3600 + offset_minutes * 60) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  std::int64_t secs = days_from_civil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 +
                      second - offset;
  return Datetime{secs, nanos};
}

// Adds up pairs of number and unit, in any order and with repeats: "1h30m" is 3600 + 1800 = 5400
// seconds. A year is 365 days. A sign, a space or a number without a unit gives nullopt.
std::optional<Duration> parse_duration_text(std::string_view text) {
  struct Unit {
    std::string_view name;
    std::uint64_t nanos;
  };
  static constexpr Unit kUnits[] = {
      {"ns", 1ULL},          {"us", 1000ULL},        {"\xC2\xB5s", 1000ULL},
      {"ms", 1000000ULL},    {"s", 1000000000ULL},   {"m", 60000000000ULL},
      {"h", 3600000000000ULL}, {"d", 86400000000000ULL}, {"w", 604800000000000ULL},
      {"y", 31536000000000000ULL},
  };
  if (text.empty()) return std::nullopt;
  unsigned __int128 total = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::uint64_t amount = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), amount);
    if (error != std::errc()) return std::nullopt;
    at = static_cast<std::size_t>(end - text.data());
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
      // Two-letter units first so that "ms" is not read as "m" followed by "s".
      if (text.substr(at).starts_with(candidate.name) &&
          (!unit || candidate.name.size() > unit->name.size())) {
        unit = &candidate;
      }
    }
    if (!unit) return std::nullopt;
    at += unit->name.size();
    // Needs 128 bits: "600y" is already more nanoseconds than 64 bits hold, though its seconds fit
    // easily.
    total += static_cast<unsigned __int128>(amount) * unit->nanos;
  }
  const unsigned __int128 secs = total / 1000000000ULL;
  if (secs > UINT64_MAX) return std::nullopt;
  return Duration{static_cast<std::uint64_t>(secs), static_cast<std::uint32_t>(total % 1000000000ULL)};
}

}  // namespace kestrune::db::surreal
