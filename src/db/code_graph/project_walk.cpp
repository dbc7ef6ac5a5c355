/*
 * Copies the project rows out first, then visits each one with its database selected, so no
 * registry result is held while visits run.
 */
#include "db/code_graph/project_walk.h"

#include "db/projects.h"

namespace kestrune::db::code_graph {

std::expected<void, std::string> for_each_project(DatabaseHandle& database,
                                                  const std::function<void(const ProjectRef&, surreal::Client&)>& visit) {
  std::vector<nlohmann::json> rows;
  {
    auto guard = database.lock();
    auto listed = db_list_projects(*guard);
    if (!listed) return std::unexpected(listed.error());
    rows = std::move(*listed);
  }
  for (const auto& row : rows) {
    // These defaults stand when a row is no object or lacks a text member.
    ProjectRef project{"unknown", ""};
    if (row.is_object()) {
      if (auto name = row.find("name"); name != row.end() && name->is_string()) project.name = name->get<std::string>();
      if (auto path = row.find("path"); path != row.end() && path->is_string()) project.path = path->get<std::string>();
    }
    auto guard = database.lock();
    if (!db_use_project_namespace(*guard, project.name)) continue;
    // The guard lives until the iteration ends, so visit runs entirely under the lock.
    visit(project, *guard->registry);
  }
  return {};
}

}  // namespace kestrune::db::code_graph
