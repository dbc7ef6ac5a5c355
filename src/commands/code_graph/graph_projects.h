#pragma once
// Ingesting a folder into a project's code graph, clearing a graph, listing the projects.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "db/embed_progress_event.h"
#include "ingest/progress.h"
#include "records/declare.h"
#include "shell/event.h"

namespace kestrune::commands::code_graph {

inline constexpr std::string_view kIngestProgressEvent = "graph-ingest-progress";
inline constexpr shell::PageEvent<ingest::IngestProgress> kIngestProgress{kIngestProgressEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kIngestProgress), shell::declared(db::kEmbedProgress)};

struct GraphIngestArgs {
  std::string ns;
  std::string directory_path;
  std::optional<bool> store_code;  // absent or null: true
};
inline auto describe(records::For<GraphIngestArgs> r) {
  return r.record("GraphIngestArgs", r.required("namespace", &GraphIngestArgs::ns),
                  r.required("directoryPath", &GraphIngestArgs::directory_path),
                  r.optional("storeCode", &GraphIngestArgs::store_code));
}

struct GraphClearArgs {
  std::string ns;
};
inline auto describe(records::For<GraphClearArgs> r) {
  return r.record("GraphClearArgs", r.required("namespace", &GraphClearArgs::ns));
}

// Every event goes to the page as "graph-ingest-progress"; the answer is the "completed" one.
std::expected<ingest::IngestProgress, std::string> graph_ingest(const GraphIngestArgs& args,
                                                                db::DatabaseHandle& database, shell::AppHandle& app);
std::expected<void, std::string> graph_clear(const GraphClearArgs& args, db::DatabaseHandle& database);
std::expected<std::vector<nlohmann::json>, std::string> graph_list_projects(db::DatabaseHandle& database);

}  // namespace kestrune::commands::code_graph
