/*
 * Fills one namespace's graph from a folder, empties that graph, and lists the known projects. The
 * two operations that change a graph take the namespace's exclusive guard before they build a
 * ProjectGraph, while the listing only needs the database handle's lock.
 */
#include "commands/code_graph/graph_projects.h"

#include "db/projects.h"
#include "ingest/ingest.h"
#include "ingest/project_graph.h"
#include "records/records.h"
#include "shell/app_handle.h"

namespace kestrune::commands::code_graph {

std::expected<ingest::IngestProgress, std::string> graph_ingest(const GraphIngestArgs& args,
                                                                db::DatabaseHandle& database, shell::AppHandle& app) {
  // Held until the function returns, so it covers both the ingest and the record call that follows
  // it.
  auto exclusive = ingest::ProjectGraph::exclusive(args.ns);
  ingest::ProjectGraph graph(database, args.ns);
  auto completed = ingest::ingest_directory(graph, args.directory_path, args.store_code.value_or(true),
                                            [&app](const ingest::IngestProgress& event) {
                                              shell::emit(app, kIngestProgress, event);
                                            });
  if (!completed) return std::unexpected(completed.error());
  // Reached only after a successful ingest; a failed one returns above and leaves the folder
  // unrecorded.
  graph.record(args.directory_path);
  return ingest::IngestProgress(*completed);
}

std::expected<void, std::string> graph_clear(const GraphClearArgs& args, db::DatabaseHandle& database) {
  auto exclusive = ingest::ProjectGraph::exclusive(args.ns);
  return ingest::ProjectGraph(database, args.ns).clear();
}

std::expected<std::vector<nlohmann::json>, std::string> graph_list_projects(db::DatabaseHandle& database) {
  auto guard = database.lock();
  return db::db_list_projects(*guard);
}

}  // namespace kestrune::commands::code_graph
