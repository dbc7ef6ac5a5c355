#pragma once
// Where the next page of the activity log starts. A cursor is the last shown entry's time stamp,
// in whole seconds as the page shows it, optionally followed by "|" and that entry's id. With the
// id the next page continues exactly after that entry, so entries of the same second that did not
// fit on the page are not skipped; without it the next page starts at the second before.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::activity_log {

struct EntryKey {
  std::string source;
  std::string source_id;
  std::string unique_key;
  bool operator==(const EntryKey&) const = default;
};

struct PageCursor {
  std::string ts;
  std::optional<EntryKey> after;  // the last entry shown, of second `ts`
  bool operator==(const PageCursor&) const = default;
};

// The parts of a stored key "[source,source id,ts,unique key]": as the store quotes them (a JSON
// array of texts) or plain, split at the first two commas and then at the first comma after the
// time stamp; three parts when the unique key is left out.
std::vector<std::string> activity_key_parts(std::string_view key);

// "Invalid date: {ts}" when the time stamp is not one whole ISO 8601 date-time; "Invalid cursor:
// {text}" when the part after "|" is not the id of an entry of that second.
std::expected<PageCursor, std::string> parse_page_cursor(std::string_view text);

}  // namespace kestrune::commands::activity_log
