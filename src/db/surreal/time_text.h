#pragma once
// Date-times and durations as text, the way SurrealDB writes them.

#include <optional>
#include <string>
#include <string_view>

#include "db/surreal/value.h"

namespace kestrune::db::surreal {

// RFC 3339 in UTC ending in "Z"; the seconds fraction has 3, 6 or 9 digits as needed and is
// left out when zero: "2025-06-01T10:00:00Z", "2025-06-01T10:00:00.120Z".
std::string format_rfc3339(const Datetime& instant);

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)".
std::optional<Datetime> parse_rfc3339(std::string_view text);

// Reads SurrealQL duration text such as "1h30m", "250ms" or "1y2w3d" (units y w d h m s ms
// us µs ns).
std::optional<Duration> parse_duration_text(std::string_view text);

}  // namespace kestrune::db::surreal
