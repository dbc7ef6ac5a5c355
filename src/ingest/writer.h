#pragma once
// Stores one ingest's records as the code graph of the client's selected database: code_file
// and code_function rows, code_contains from each file to its functions, code_calls from caller
// to callee weighted by call sites. Every value travels bound: rows as one bound array per INSERT
// (about 100 rows each), edges with the record ids the store returned.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "ingest/languages/parsed_records.h"

namespace kestrune::db::surreal {
class Client;
}

namespace kestrune::ingest::writer {

struct FileRow {
  std::string path;
  std::string language;
  std::uint64_t line_count = 0;
};

// What was written: distinct file paths and qualified ids with a row, and edges in batches the
// store accepted.
struct WriteStats {
  std::uint64_t files = 0;
  std::uint64_t functions = 0;
  std::uint64_t call_edges = 0;
  std::uint64_t containment_edges = 0;
};

inline constexpr std::size_t kBatchSize = 100;

// Deletes every edge, function and file row; only a failed request is an error.
std::expected<void, std::string> clear_graph(db::surreal::Client& client);

// A refused row batch ends the write with the store's error (earlier batches stay). A refused
// edge batch is logged and not counted; the write goes on.
std::expected<WriteStats, std::string> write_graph(db::surreal::Client& client, std::vector<FileRow> files,
                                                   std::vector<languages::ParsedFunction> functions,
                                                   std::vector<languages::ParsedCall> calls);

}  // namespace kestrune::ingest::writer
