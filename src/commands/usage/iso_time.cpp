#include "commands/usage/iso_time.h"

#include <cstdio>

#include "lib/dates.h"

namespace kestrune::commands::usage {

std::string format_iso8601(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  std::int64_t seconds = duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  if (seconds < 0) seconds = 0;
  const std::int64_t days = seconds / 86400;
  const std::int64_t in_day = seconds % 86400;
  const lib::CivilDate date = lib::civil_from_days(days);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(date.year),
                date.month, date.day, static_cast<long long>(in_day / 3600),
                static_cast<long long>(in_day % 3600 / 60), static_cast<long long>(in_day % 60));
  return text;
}

std::string now_iso8601() { return format_iso8601(std::chrono::system_clock::now()); }

}  // namespace kestrune::commands::usage
