#pragma once
// The one timestamp form of the knowledge store (UTC, YYYY-MM-DDTHH:MM:SSZ), its reading back,
// and the short relative ages shown beside stored items.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::knowledge {

// Whole seconds since the Unix epoch; a clock before the epoch counts as 0.
std::int64_t unix_seconds_now();

std::string format_iso8601(std::int64_t unix_seconds);
std::string now_iso8601();
// YYYYMMDD-HHMM, used in session log file names.
std::string format_file_minute(std::int64_t unix_seconds);

// Reads the fixed-position fields of a timestamp text (at least 19 bytes; characters between
// the fields and after the seconds are not examined, values are not checked against the calendar).
std::optional<std::int64_t> parse_iso8601_secs(std::string_view text);

// "just now", "5m ago", "3h ago", "yesterday", "12d ago", or the date part after 30 days.
std::string relative_time(std::string_view timestamp);
std::string relative_time_at(std::string_view timestamp, std::int64_t now_unix_seconds);

}  // namespace kestrune::knowledge
