/*
 * Runs the graph steps of one project against the shared database handle. Each step locks the
 * handle and selects the project's namespace again, because another user of the handle may have
 * selected a different project since the last step. The lock from exclusive() is a separate one
 * that the steps don't take themselves, so the caller has to hold it around the whole sequence.
 * Most failures come back as text, while record() returns nothing.
 */
#include "ingest/project_graph.h"

#include <map>

#include "base/logger.h"
#include "db/projects.h"
#include "db/query.h"

namespace kestrune::ingest {

namespace {
auto logger() { return base::logger_for("kestrune_lib::commands::code_graph"); }
}  // namespace

std::expected<void, std::string> ProjectGraph::select() {
  auto guard = database_.lock();
  return db::db_use_project_namespace(*guard, project_);
}

std::expected<void, std::string> ProjectGraph::clear() {
  auto guard = database_.lock();
  // Selection and deletes share one guard: the deletes name no project and act on the selected
  // database, so a switch in between would empty another project's graph.
  if (auto selected = db::db_use_project_namespace(*guard, project_); !selected) return selected;
  return writer::clear_graph(*guard->registry);
}

std::expected<writer::WriteStats, std::string> ProjectGraph::write(std::vector<writer::FileRow> files,
                                                                   std::vector<languages::ParsedFunction> functions,
                                                                   std::vector<languages::ParsedCall> calls) {
  auto guard = database_.lock();
  if (auto selected = db::db_use_project_namespace(*guard, project_); !selected) {
    return std::unexpected(selected.error());
  }
  return writer::write_graph(*guard->registry, std::move(files), std::move(functions), std::move(calls));
}

void ProjectGraph::record(const std::string& folder) {
  auto guard = database_.lock();
  // A failed upsert doesn't end the method; the counts are still tried.
  if (auto upserted = db::db_upsert_project(*guard, project_, folder, std::nullopt); !upserted) {
    logger()->warn("graph_ingest: registry row for '{}' not written: {}", project_, upserted.error());
  }
  if (auto selected = db::db_use_project_namespace(*guard, project_); !selected) return;
  auto stats = graph_stats(*guard->registry);
  if (!stats) return;
  if (auto stored = db::db_update_project_stats(*guard, project_, *stats); !stored) {
    logger()->warn("graph_ingest: statistics of '{}' not stored: {}", project_, stored.error());
  }
}

std::unique_lock<std::mutex> ProjectGraph::exclusive(const std::string& project) {
  // Both statics last as long as the process, and map entries are not removed, so the raw pointer
  // taken below stays valid after the registry lock is released.
  static std::mutex registry;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::mutex* lock = nullptr;
  {
    std::lock_guard guard(registry);
    // Keyed by the safe name, so two spellings that come out as the same safe name share one
    // mutex.
    auto& slot = locks[db::safe_project_name(project)];
    if (!slot) slot = std::make_unique<std::mutex>();
    lock = slot.get();
  }
  // Waits with the registry already unlocked; otherwise a long ingest of one project would block
  // callers asking for another.
  return std::unique_lock(*lock);
}

std::expected<nlohmann::json, std::string> graph_stats(db::surreal::Client& client) {
  nlohmann::json stats = nlohmann::json::object();
  const std::pair<const char*, const char*> counts[] = {
      {"functions", "SELECT count() AS c FROM code_function GROUP ALL;"},
      {"files", "SELECT count() AS c FROM code_file GROUP ALL;"},
      {"call_edges", "SELECT count() AS c FROM code_calls GROUP ALL;"},
      {"containment_edges", "SELECT count() AS c FROM code_contains GROUP ALL;"},
  };
  for (const auto& [key, statement] : counts) {
    auto rows = db::db_query(client, statement);
    // One failed count gives up the whole result, so the caller doesn't get a partial set.
    if (!rows) return std::unexpected(rows.error());
    // Stays 0 when the answer has no row, or when its count is missing, negative or not an
    // integer.
    std::uint64_t n = 0;
    if (!rows->empty() && (*rows)[0].is_object()) {
      const auto& c = (*rows)[0].value("c", nlohmann::json());
      if (c.is_number_unsigned()) n = c.get<std::uint64_t>();
      else if (c.is_number_integer() && c.get<std::int64_t>() >= 0) n = static_cast<std::uint64_t>(c.get<std::int64_t>());
    }
    stats[key] = n;
  }
  return stats;
}

}  // namespace kestrune::ingest
