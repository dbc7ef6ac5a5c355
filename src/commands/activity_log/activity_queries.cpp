#include "commands/activity_log/activity_queries.h"

#include <algorithm>

#include "base/utf8.h"
#include "db/query.h"

namespace kestrune::commands::activity_log {
namespace {

constexpr std::uint64_t kMaxPage = 200;

struct Lookup {
  std::string statement;
  db::Bindings params;
};

std::string trimmed(std::string_view part) { return std::string(base::trim_whitespace(part)); }

// The store's own text of an array key: a JSON array of texts, each part quoted.
std::optional<std::vector<std::string>> quoted_parts(const std::string& key) {
  auto parsed = nlohmann::json::parse(key, nullptr, false);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : parsed) {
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

Lookup lookup_for(const std::string& id) {
  std::string key = id.starts_with("activity:") ? id.substr(9) : id;
  if (key.empty() || key.front() != '[') {
    return {"SELECT * FROM type::record('activity', $key);", {{"key", key}}};
  }
  auto parts = quoted_parts(key);
  if (!parts) parts = plain_parts(key);
  if (parts->size() == 4) {
    return {"SELECT * FROM type::record('activity', [$source, $source_id, <datetime>$ts, $unique_key]);",
            {{"source", (*parts)[0]}, {"source_id", (*parts)[1]}, {"ts", (*parts)[2]}, {"unique_key", (*parts)[3]}}};
  }
  if (parts->size() == 3) {
    // Without the unique key: the first entry of that source, source id and second.
    return {"SELECT * FROM activity:[$source, $source_id, <datetime>$ts, NONE]..=[$source, $source_id, "
            "<datetime>$ts, ..] LIMIT 1;",
            {{"source", (*parts)[0]}, {"source_id", (*parts)[1]}, {"ts", (*parts)[2]}}};
  }
  return {"SELECT * FROM type::record($id);", {{"id", id}}};
}

}  // namespace

std::uint64_t total_of(const std::vector<nlohmann::json>& rows, const char* key) {
  if (rows.empty() || !rows.front().is_object()) return 0;
  auto found = rows.front().find(key);
  if (found == rows.front().end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::uint64_t>();
  return 0;
}

std::expected<ActivityPage, std::string> activity_log_query(db::DatabaseHandle& database,
                                                            const ActivityFilters& filters, std::uint64_t limit,
                                                            const std::optional<std::string>& before) {
  auto guard = database.lock();
  const FilterClause paged = activity_filter_clause(filters, before);
  const FilterClause all = activity_filter_clause(filters);
  const std::uint64_t effective = limit == 0 ? 1 : std::min(limit, kMaxPage);

  ActivityPage page;
  auto counted =
      db::db_query_bound(*guard->memory, "SELECT count() AS total FROM activity " + all.text + " GROUP ALL;",
                         all.params);
  if (counted) page.total_estimate = total_of(*counted);

  auto rows = db::db_query_bound(
      *guard->memory,
      "SELECT * FROM activity " + paged.text + " ORDER BY ts DESC LIMIT " + std::to_string(effective + 1) + ";",
      paged.params);
  if (!rows) return std::unexpected("Query failed: " + rows.error());
  page.has_more = rows->size() > effective;
  const std::size_t shown = std::min<std::size_t>(rows->size(), effective);
  page.entries.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) page.entries.push_back(activity_entry_from_row((*rows)[i]));
  return page;
}

std::expected<std::optional<ActivityEntry>, std::string> activity_log_entry(db::DatabaseHandle& database,
                                                                            const std::string& id) {
  Lookup lookup = lookup_for(id);
  auto guard = database.lock();
  auto rows = db::db_query_bound(*guard->memory, lookup.statement, std::move(lookup.params));
  if (!rows) return std::unexpected("Query failed: " + rows.error());
  if (rows->empty()) return std::optional<ActivityEntry>();
  return std::optional(activity_entry_from_row(rows->front()));
}

}  // namespace kestrune::commands::activity_log
