/*
 * Turns the text of a page cursor into a time stamp and, when an entry id follows, the key of the
 * last entry shown. Keys are read first as a JSON array of texts and, failing that, split at
 * commas.
 */
#include "commands/activity_log/activity_cursor.h"

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/utf8.h"

namespace kestrune::commands::activity_log {
namespace {

std::string trimmed(std::string_view part) { return std::string(base::trim_whitespace(part)); }

// The store's own text of an array key: a JSON array of texts, each part quoted.
std::optional<std::vector<std::string>> quoted_parts(std::string_view key) {
  auto parsed = nlohmann::json::parse(key, nullptr, false);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : parsed) {
    // One element that isn't a text rejects the whole array, and the key is then split as plain
    // text.
    if (!part.is_string()) return std::nullopt;
    parts.push_back(part.get<std::string>());
  }
  return parts;
}

// "[source,source id,ts]" or "[source,source id,ts,unique key]": split at the first two commas,
// then the time stamp (which holds no comma) from the unique key.
std::vector<std::string> plain_parts(std::string_view key) {
  while (!key.empty() && key.front() == '[') key.remove_prefix(1);
  while (!key.empty() && key.back() == ']') key.remove_suffix(1);
  // For "[a,b,T,k,1]" the loop takes "a" and "b", then the third comma parts "T" from "k,1": the
  // unique key may hold commas, the first three parts may not. With fewer commas the rest becomes
  // the last part, so "a,b" gives two.
  std::vector<std::string> parts;
  for (int i = 0; i < 2; ++i) {
    auto comma = key.find(',');
    if (comma == std::string_view::npos) break;
    parts.push_back(trimmed(key.substr(0, comma)));
    key.remove_prefix(comma + 1);
  }
  if (parts.size() == 2) {
    if (auto comma = key.find(','); comma != std::string_view::npos) {
      parts.push_back(trimmed(key.substr(0, comma)));
      parts.push_back(trimmed(key.substr(comma + 1)));
      return parts;
    }
  }
  parts.push_back(trimmed(key));
  return parts;
}

}  // namespace

std::vector<std::string> activity_key_parts(std::string_view key) {
  if (auto parts = quoted_parts(key)) return std::move(*parts);
  return plain_parts(key);
}

std::expected<PageCursor, std::string> parse_page_cursor(std::string_view text) {
  const auto bar = text.find('|');
  // Without a bar, find gives npos and substr takes the whole text as the time stamp.
  PageCursor cursor{std::string(text.substr(0, bar)), std::nullopt};
  if (!base::is_iso8601_datetime(cursor.ts)) return std::unexpected("Invalid date: " + cursor.ts);
  if (bar == std::string_view::npos) return cursor;
  std::string_view id = text.substr(bar + 1);
  if (id.starts_with("activity:")) id.remove_prefix(9);
  const auto parts = id.starts_with('[') ? activity_key_parts(id) : std::vector<std::string>{};
  // An id that doesn't start with "[" has no parts and fails here too. The stamps must match as
  // text: "T|activity:[a,b,T,k]" gives the key a, b, k, while an id holding another second is
  // refused.
  if (parts.size() != 4 || parts[2] != cursor.ts) return std::unexpected("Invalid cursor: " + std::string(text));
  cursor.after = EntryKey{parts[0], parts[1], parts[3]};
  return cursor;
}

}  // namespace kestrune::commands::activity_log
