#include "base/dates.h"

#include <cstdio>

namespace kestrune::base {
namespace {

using Wide = __int128;

// Division rounding toward negative infinity.
Wide floor_div(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

// The year is counted from March so that the leap day ends it. Intermediate values are exact
// in 128 bits, so extreme years cannot overflow; the final narrowing wraps.
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  Wide y = year;
  const Wide m = month;
  if (m <= 2) y -= 1;
  const Wide era = floor_div(y, 400);
  const Wide yoe = y - 400 * era;
  const Wide doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + Wide(day) - 1;
  const Wide doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
  const Wide days = 146097 * era + doe - 719468;
  return static_cast<std::int64_t>(static_cast<unsigned __int128>(days));
}

CivilDate civil_from_days(std::int64_t days) {
  const Wide z = Wide(days) + 719468;
  const Wide era = floor_div(z, 146097);
  const Wide doe = z - era * 146097;
  const Wide yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const Wide doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const Wide mp = (5 * doy + 2) / 153;
  const Wide d = doy - (153 * mp + 2) / 5 + 1;
  const Wide m = mp < 10 ? mp + 3 : mp - 9;
  const Wide y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return CivilDate{static_cast<std::int64_t>(y), static_cast<std::uint32_t>(m),
                   static_cast<std::uint32_t>(d)};
}

std::string format_utc_iso8601(std::int64_t unix_seconds) {
  const std::int64_t days = unix_seconds / 86400;
  const std::int64_t second_of_day = unix_seconds % 86400;
  const CivilDate date = civil_from_days(days);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(date.year),
                date.month, date.day, static_cast<long long>(second_of_day / 3600),
                static_cast<long long>(second_of_day % 3600 / 60), static_cast<long long>(second_of_day % 60));
  return text;
}

}  // namespace kestrune::base

namespace kestrune::base {
namespace {

// `count` ASCII digits at `at` as a number, or -1.
int digits_at(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool is_iso8601_datetime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS is 19 characters.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return false;
  const int year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
  const int hour = digits_at(text, 11, 2), minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  std::size_t at = 19;
  if (text[at] == '.') {
    const std::size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start || at - start > 9) return false;
  }
  const auto zone = text.substr(at);
  if (zone == "Z") return true;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
  const int zone_hours = digits_at(zone, 1, 2), zone_minutes = digits_at(zone, 4, 2);
  return zone_hours >= 0 && zone_hours <= 23 && zone_minutes >= 0 && zone_minutes <= 59;
}

}  // namespace kestrune::base
