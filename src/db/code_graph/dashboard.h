#pragma once
// The dashboard over every registered project: sums, merged languages and the merged ranked lists,
// each row tagged with its `_project`.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "db/database.h"

namespace kestrune::db::code_graph {

// {embedding_coverage, highest_fanout, languages, most_called, projects, size_distribution, stats,
// top_files}. Errors: the registry read's.
std::expected<nlohmann::json, std::string> dashboard_all(DatabaseHandle& database);

}  // namespace kestrune::db::code_graph
