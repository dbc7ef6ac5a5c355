#include "knowledge/timestamps.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "knowledge/unicode_text.h"
#include "base/dates.h"

namespace kestrune::knowledge {
namespace {

// An unsigned decimal with at most one leading "+", fitting 32 bits.
std::optional<std::int64_t> parse_unsigned(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::int64_t> parse_signed(std::string_view digits) {
  if (!digits.empty() && digits.front() == '-') {
    auto magnitude = parse_unsigned(digits.substr(1));
    if (!magnitude || digits.substr(1).starts_with('+')) return std::nullopt;
    return -*magnitude;
  }
  return parse_unsigned(digits);
}

}  // namespace

std::int64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : seconds;
}

std::string format_iso8601(std::int64_t unix_seconds) { return base::format_utc_iso8601(unix_seconds); }

std::string now_iso8601() { return format_iso8601(unix_seconds_now()); }

std::string format_file_minute(std::int64_t unix_seconds) {
  const std::int64_t second_of_day = unix_seconds % 86400;
  const base::CivilDate date = base::civil_from_days(unix_seconds / 86400);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld%02u%02u-%02lld%02lld", static_cast<long long>(date.year), date.month,
                date.day, static_cast<long long>(second_of_day / 3600),
                static_cast<long long>(second_of_day % 3600 / 60));
  return text;
}

std::optional<std::int64_t> parse_iso8601_secs(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  const auto year = parse_signed(text.substr(0, 4));
  const auto month = parse_unsigned(text.substr(5, 2));
  const auto day = parse_unsigned(text.substr(8, 2));
  const auto hour = parse_unsigned(text.substr(11, 2));
  const auto minute = parse_unsigned(text.substr(14, 2));
  const auto second = parse_unsigned(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  return base::days_from_civil(*year, static_cast<std::uint32_t>(*month), static_cast<std::uint32_t>(*day)) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::string relative_time_at(std::string_view timestamp, std::int64_t now) {
  std::int64_t elapsed = 0;
  if (auto then = parse_iso8601_secs(timestamp); then && now > *then) elapsed = now - *then;
  if (elapsed < 60) return "just now";
  if (elapsed < 3600) return std::to_string(elapsed / 60) + "m ago";
  if (elapsed < 86400) return std::to_string(elapsed / 3600) + "h ago";
  if (elapsed < 172800) return "yesterday";
  if (elapsed < 2592000) return std::to_string(elapsed / 86400) + "d ago";
  if (timestamp.size() <= 10) return std::string(timestamp);
  if (floor_char_boundary(timestamp, 10) != 10) return std::string(timestamp);
  return std::string(timestamp.substr(0, 10));
}

std::string relative_time(std::string_view timestamp) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock before the epoch gives no age at all.
  return relative_time_at(timestamp, now < 0 ? std::numeric_limits<std::int64_t>::min() : now);
}

}  // namespace kestrune::knowledge
