#include "commands/usage/iso_time.h"

#include "base/dates.h"

namespace kestrune::commands::usage {

std::string format_iso8601(std::chrono::system_clock::time_point when) {
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  return base::format_utc_iso8601(seconds < 0 ? 0 : seconds);
}

std::string now_iso8601() { return format_iso8601(std::chrono::system_clock::now()); }

}  // namespace kestrune::commands::usage
