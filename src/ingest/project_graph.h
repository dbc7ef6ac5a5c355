#pragma once
// The graph target of one project on the shared database handle: each step takes the handle's
// lock, selects the project's database and does its work, so reading and parsing files never
// hold the store. One project's ingests (and clears) run one at a time.
//
// The handle's own clients are used, not a client of the graph's own: the in-memory store gives
// every new client an empty store of its own, so a second client would not see this one's graph.

#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "ingest/ingest.h"

namespace kestrune::ingest {

class ProjectGraph : public GraphTarget {
 public:
  ProjectGraph(db::DatabaseHandle& database, std::string project) : database_(database), project_(std::move(project)) {}

  // Selects the project's database (and makes its tables) without changing anything else.
  std::expected<void, std::string> select();
  std::expected<void, std::string> clear() override;
  std::expected<writer::WriteStats, std::string> write(std::vector<writer::FileRow> files,
                                                       std::vector<languages::ParsedFunction> functions,
                                                       std::vector<languages::ParsedCall> calls) override;
  // The registry row for the folder, then the graph's counts into it; failures are only logged.
  void record(const std::string& folder);

  // Held for a whole ingest or clear of the project: another one of the same project waits.
  static std::unique_lock<std::mutex> exclusive(const std::string& project);

 private:
  db::DatabaseHandle& database_;
  std::string project_;
};

// The four counts of the selected project's graph: functions, files, call_edges, containment_edges.
std::expected<nlohmann::json, std::string> graph_stats(db::surreal::Client& client);

}  // namespace kestrune::ingest
