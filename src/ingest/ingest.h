#pragma once
// One ingest: empty the project's graph, find the folder's source files, parse each (progress
// per file; a file that fails is reported and left out), write the graph, report the counts.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "ingest/languages/parsed_records.h"
#include "ingest/progress.h"
#include "ingest/writer.h"

namespace kestrune::ingest {

// Where an ingest's graph goes. Each call reaches the store on its own, so the store is not held
// while files are read and parsed.
class GraphTarget {
 public:
  virtual ~GraphTarget() = default;
  virtual std::expected<void, std::string> clear() = 0;
  virtual std::expected<writer::WriteStats, std::string> write(std::vector<writer::FileRow> files,
                                                               std::vector<languages::ParsedFunction> functions,
                                                               std::vector<languages::ParsedCall> calls) = 0;
};

using ProgressCallback = std::function<void(const IngestProgress&)>;

// Errors: the clear's or the write's (no "completed" then). A missing or unreadable folder ingests
// as an empty one.
std::expected<Completed, std::string> ingest_directory(GraphTarget& target, const std::string& folder,
                                                       bool store_code, const ProgressCallback& progress);

}  // namespace kestrune::ingest
