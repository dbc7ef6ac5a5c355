#pragma once
// The database console: a survey of the store, its databases and tables, a table browser, a
// guarded query console, the alerts, tool performance and the memory console. Each command holds
// the DatabaseHandle's lock for its whole run. The console selects databases on the registry
// client and leaves its selection in place (only the overview returns to kestrune/registry);
// alerts, tool performance and memory run on the memory client, which it never switches.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "records/declare.h"

namespace kestrune::commands::surreal {

using Rows = std::vector<nlohmann::json>;

struct TableCount {
  std::string table;  // "{database}.{table}"
  std::uint64_t count = 0;
};
inline auto describe(records::For<TableCount> r) {
  return r.record("SurrealTableCount", r.required("table", &TableCount::table), r.required("count", &TableCount::count));
}

struct EmbeddingCoverage {
  std::uint64_t embedded = 0;
  std::uint64_t total = 0;
};
inline auto describe(records::For<EmbeddingCoverage> r) {
  return r.record("SurrealEmbeddingCoverage", r.required("embedded", &EmbeddingCoverage::embedded),
                  r.required("total", &EmbeddingCoverage::total));
}

struct Overview {
  std::string mode;
  std::string path;
  std::vector<std::string> databases;
  std::uint64_t total_tables = 0;
  std::uint64_t total_records = 0;
  std::vector<TableCount> records_by_table;
  nlohmann::json memory_stats = nlohmann::json::object();
  EmbeddingCoverage embedding_coverage;
  Rows projects;
  Rows recent_facts;
};
inline auto describe(records::For<Overview> r) {
  return r.record("SurrealOverview", r.required("mode", &Overview::mode), r.required("path", &Overview::path),
                  r.required("databases", &Overview::databases), r.required("totalTables", &Overview::total_tables),
                  r.required("totalRecords", &Overview::total_records),
                  r.required("recordsByTable", &Overview::records_by_table),
                  r.required("memoryStats", &Overview::memory_stats),
                  r.required("embeddingCoverage", &Overview::embedding_coverage),
                  r.required("projects", &Overview::projects), r.required("recentFacts", &Overview::recent_facts));
}

struct TableRecords {
  std::string name;
  std::uint64_t records = 0;
};
inline auto describe(records::For<TableRecords> r) {
  return r.record("SurrealTableRecords", r.required("name", &TableRecords::name),
                  r.required("records", &TableRecords::records));
}

// Without a database: {databases}; with one: {database, tables}.
struct Info {
  std::optional<std::vector<std::string>> databases;
  std::optional<std::string> database;
  std::optional<std::vector<TableRecords>> tables;
};
inline auto describe(records::For<Info> r) {
  return r.record("SurrealInfo", r.omitted("databases", &Info::databases), r.omitted("database", &Info::database),
                  r.omitted("tables", &Info::tables));
}

struct TableInfo {
  std::string table;
  std::string database;
  std::uint64_t record_count = 0;
  Rows info;
};
inline auto describe(records::For<TableInfo> r) {
  return r.record("SurrealTableInfo", r.required("table", &TableInfo::table),
                  r.required("database", &TableInfo::database), r.required("recordCount", &TableInfo::record_count),
                  r.required("info", &TableInfo::info));
}

struct TablePage {
  Rows records;
  std::uint64_t total = 0;
  std::uint64_t limit = 0;
  std::uint64_t start = 0;
};
inline auto describe(records::For<TablePage> r) {
  return r.record("SurrealTablePage", r.required("records", &TablePage::records),
                  r.required("total", &TablePage::total), r.required("limit", &TablePage::limit),
                  r.required("start", &TablePage::start));
}

struct ToolPerf {
  Rows hourly;
  Rows daily;
  Rows summary;
};
inline auto describe(records::For<ToolPerf> r) {
  return r.record("SurrealToolPerf", r.required("hourly", &ToolPerf::hourly), r.required("daily", &ToolPerf::daily),
                  r.required("summary", &ToolPerf::summary));
}

struct MemoryConsoleStats {
  std::uint64_t total_facts = 0;
  nlohmann::json by_category = nlohmann::json::array();
  std::uint64_t sessions = 0;
  std::uint64_t projects = 0;
  std::uint64_t relations = 0;
  Rows recent_facts;
};
inline auto describe(records::For<MemoryConsoleStats> r) {
  return r.record("SurrealMemoryStats", r.required("totalFacts", &MemoryConsoleStats::total_facts),
                  r.required("byCategory", &MemoryConsoleStats::by_category),
                  r.required("sessions", &MemoryConsoleStats::sessions),
                  r.required("projects", &MemoryConsoleStats::projects),
                  r.required("relations", &MemoryConsoleStats::relations),
                  r.required("recentFacts", &MemoryConsoleStats::recent_facts));
}

struct FactDetail {
  nlohmann::json fact;  // null when the id names no record
  Rows related;
  Rows sessions;
  Rows projects;
};
inline auto describe(records::For<FactDetail> r) {
  return r.record("SurrealFactDetail", r.required("fact", &FactDetail::fact),
                  r.required("related", &FactDetail::related), r.required("sessions", &FactDetail::sessions),
                  r.required("projects", &FactDetail::projects));
}

// ---- survey (console_survey.cpp) ----

// "External", "In-Memory" or "Embedded (RocksDB)" for the handle's location text.
std::string connection_mode(std::string_view path);
// Names from the rows of "INFO FOR NS;" / "INFO FOR DB;", sorted by bytes.
std::vector<std::string> info_database_names(const Rows& rows);
std::vector<std::string> info_table_names(const Rows& rows);

std::expected<Overview, std::string> surreal_overview(db::DatabaseHandle& database);
std::expected<Info, std::string> surreal_info(db::DatabaseHandle& database, const std::optional<std::string>& name);

// ---- tables and queries (console_tables.cpp) ----

// The query names REMOVE, DROP, DEFINE or DELETE anywhere once upper-cased (a plain substring), or
// holds a NUL byte.
bool is_destructive_query(std::string_view query);
inline constexpr std::string_view kDestructiveRefusal =
    "Blocked: destructive operations (REMOVE, DROP, DEFINE, DELETE) are not allowed in the query console.";

std::expected<TableInfo, std::string> surreal_table_info(db::DatabaseHandle& database, const std::string& name,
                                                         const std::string& table);
// `limit` 20 by default, at most 100; `start` 0 by default.
std::expected<TablePage, std::string> surreal_browse_table(db::DatabaseHandle& database, const std::string& name,
                                                           const std::string& table, std::optional<std::uint64_t> limit,
                                                           std::optional<std::uint64_t> start);
std::expected<Rows, std::string> surreal_query(db::DatabaseHandle& database, const std::string& name,
                                               const std::string& query);

// ---- alerts and tool performance (console_alerts.cpp) ----

std::expected<Rows, std::string> surreal_get_alerts(db::DatabaseHandle& database, std::optional<bool> acknowledged);
std::expected<void, std::string> surreal_acknowledge_alert(db::DatabaseHandle& database, const std::string& alert_id);
// How many acknowledged alerts there were just before they were deleted.
std::expected<std::uint64_t, std::string> surreal_clear_alerts(db::DatabaseHandle& database);
ToolPerf surreal_tool_perf(db::DatabaseHandle& database, std::optional<std::uint32_t> hours);

// ---- memory console (console_memory.cpp) ----

MemoryConsoleStats surreal_memory_stats(db::DatabaseHandle& database);
// `limit` 50 by default, at most 200.
std::expected<Rows, std::string> surreal_memory_search(db::DatabaseHandle& database, const std::string& query,
                                                       const std::optional<std::string>& category,
                                                       const std::optional<std::string>& scope,
                                                       std::optional<std::uint64_t> limit);
std::expected<FactDetail, std::string> surreal_memory_fact_detail(db::DatabaseHandle& database,
                                                                  const std::string& fact_id);

}  // namespace kestrune::commands::surreal
