// The console's survey: connection mode, databases, tables and their counts, memory figures.
#include <algorithm>
#include <set>

#include "base/logger.h"
#include "commands/surreal/console_support.h"
#include "commands/surreal/surreal_console.h"
#include "db/memory.h"
#include "db/open.h"
#include "db/projects.h"
#include "db/query.h"

namespace kestrune::commands::surreal {
namespace {

constexpr std::size_t kLargestTables = 20;

std::vector<std::string> member_names(const nlohmann::json& object, const std::set<std::string_view>& except) {
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items()) {
    if (!except.contains(key)) names.push_back(key);
  }
  return names;
}

// The INFO answers' section keys of this engine: none of them names a table or a database.
const std::set<std::string_view> kInfoSections = {"accesses",  "analyzers", "apis",   "buckets",
                                                  "configs",   "functions", "models", "modules",
                                                  "params",    "sequences", "users",  "tables",
                                                  "databases", "events",    "fields", "indexes",
                                                  "lives"};

Rows rows_or_none(std::expected<Rows, std::string> rows) { return rows ? std::move(*rows) : Rows{}; }

}  // namespace

std::string connection_mode(std::string_view path) {
  if (path.starts_with("external:")) return "External";
  if (path == ":memory:") return "In-Memory";
  return "Embedded (RocksDB)";
}

std::vector<std::string> info_database_names(const Rows& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) {
    if (row.is_array()) {
      for (const auto& item : row)
        if (item.is_string()) names.push_back(item.get<std::string>());
    } else if (row.is_object() && row.contains("databases") && row["databases"].is_object()) {
      for (const auto& [key, value] : row["databases"].items()) names.push_back(key);
    }
  }
  if (names.empty()) {
    for (const auto& row : rows) {
      if (!row.is_object()) continue;
      auto more = member_names(row, kInfoSections);
      names.insert(names.end(), more.begin(), more.end());
    }
  }
  std::stable_sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> info_table_names(const Rows& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) {
    if (!row.is_object() || row.empty()) continue;
    if (row.contains("tables") && row["tables"].is_object() && !row["tables"].empty()) {
      for (const auto& [key, value] : row["tables"].items()) names.push_back(key);
    }
    if (names.empty()) {
      auto more = member_names(row, kInfoSections);
      names.insert(names.end(), more.begin(), more.end());
    }
  }
  std::stable_sort(names.begin(), names.end());
  return names;
}

std::expected<Overview, std::string> surreal_overview(db::DatabaseHandle& handle) {
  auto guard = handle.lock();
  db::Database& database = *guard;
  Overview overview;
  overview.mode = connection_mode(database.path);
  overview.path = database.path;
  if (auto used = select_database(database, "registry"); !used) return std::unexpected(used.error());
  overview.databases = info_database_names(rows_or_none(db::db_query(*database.registry, "INFO FOR NS;")));

  for (const auto& name : overview.databases) {
    if (!select_database(database, name)) continue;
    const auto tables = info_table_names(rows_or_none(db::db_query(*database.registry, "INFO FOR DB;")));
    overview.total_tables += tables.size();
    for (const auto& table : tables) {
      const std::uint64_t count = count_table(*database.registry, table);
      overview.total_records += count;
      if (count > 0) overview.records_by_table.push_back({name + "." + table, count});
    }
  }
  std::stable_sort(overview.records_by_table.begin(), overview.records_by_table.end(),
                   [](const TableCount& a, const TableCount& b) { return a.count > b.count; });
  if (overview.records_by_table.size() > kLargestTables) overview.records_by_table.resize(kLargestTables);

  overview.memory_stats = db::memory::stats(*database.memory);
  overview.embedding_coverage.embedded = db::count_of(db::db_query(
      *database.memory, "SELECT count() AS total FROM memory_fact WHERE active = true AND embedding != NONE GROUP ALL;"));
  overview.embedding_coverage.total = non_negative_member(overview.memory_stats, "total_facts");

  if (auto back = select_database(database, "registry"); !back) {
    base::logger_for("kestrune_lib::commands::surreal")
        ->warn("Failed to switch to kestrune/registry namespace: {}", back.error());
  }
  overview.projects = rows_or_none(db::db_list_projects(database));
  overview.recent_facts = rows_or_none(db::db_query(
      *database.memory,
      "SELECT id, content, category, tags, created_at FROM memory_fact WHERE active = true ORDER BY created_at DESC "
      "LIMIT 10;"));
  return overview;
}

std::expected<Info, std::string> surreal_info(db::DatabaseHandle& handle, const std::optional<std::string>& name) {
  auto guard = handle.lock();
  db::Database& database = *guard;
  Info info;
  if (!name) {
    if (auto used = select_database(database, "registry"); !used) return std::unexpected(used.error());
    info.databases = info_database_names(rows_or_none(db::db_query(*database.registry, "INFO FOR NS;")));
    return info;
  }
  if (auto used = select_database(database, *name); !used) return std::unexpected(used.error());
  info.database = *name;
  info.tables.emplace();
  for (const auto& table : info_table_names(rows_or_none(db::db_query(*database.registry, "INFO FOR DB;")))) {
    info.tables->push_back({table, count_table(*database.registry, table)});
  }
  return info;
}

}  // namespace kestrune::commands::surreal
