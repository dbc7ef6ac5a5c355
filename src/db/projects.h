#pragma once
// The project registry: one record per indexed project in the database "registry", and one
// database per project ("project_" and the project's safe name) holding its code graph, all in
// namespace kestrune on the registry client. The caller holds the DatabaseHandle's lock from a
// switch to its last query on the switched-to database.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "records/declare.h"

namespace kestrune::db {

// A project as its registry row holds it; the store adds the indexing time.
struct ProjectRow {
  std::string name;
  std::string path;
  std::string db_name;
  std::string description;
  std::optional<nlohmann::json> stats;
};
inline auto describe(records::For<ProjectRow> r) {
  return r.record("ProjectRow", r.required("name", &ProjectRow::name), r.required("path", &ProjectRow::path),
                  r.required("db_name", &ProjectRow::db_name), r.required("description", &ProjectRow::description),
                  r.optional("stats", &ProjectRow::stats));
}

// Every character that is not a letter or digit (in the Unicode sense), "_" or "-" becomes
// one "_"; nothing else changes.
std::string safe_project_name(std::string_view name);

// Selects the project's database on the registry client and makes sure its code-graph
// tables exist. The selection stays after the call.
std::expected<void, std::string> db_use_project_namespace(Database& database, std::string_view project);

// Every project record, most recently indexed first.
std::expected<std::vector<nlohmann::json>, std::string> db_list_projects(Database& database);

// Replaces any record of the same safe name by a new one.
std::expected<void, std::string> db_upsert_project(Database& database, std::string_view project, const std::string& path,
                                                   const std::optional<std::string>& description);

// Records the statistics object and the time of indexing.
std::expected<void, std::string> db_update_project_stats(Database& database, std::string_view project,
                                                         const nlohmann::json& stats);

}  // namespace kestrune::db
