#pragma once
// Bulk embedding of one project's functions: a producer reads functions still without a vector
// and embeds them, a consumer writes the vectors in batches, with a bounded queue of 64 between
// them; the vector index is dropped for the writes and re-created once at the end. Progress goes
// out as "graph-embed-progress".
//
// The shared handle is taken only for each read, write round and index statement (the project
// selected each time); the embedding backend never runs under it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "db/embeddings.h"
#include "records/declare.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::code_graph {

inline constexpr std::uint64_t kDefaultEmbedBatch = 128;
inline constexpr std::size_t kEmbedQueueCapacity = 64;

struct GraphEmbedArgs {
  std::string ns;
  std::optional<std::uint64_t> batch_size;
};
inline auto describe(records::For<GraphEmbedArgs> r) {
  return r.record("GraphEmbedArgs", r.required("namespace", &GraphEmbedArgs::ns),
                  r.optional("batchSize", &GraphEmbedArgs::batch_size));
}

// {concurrency, elapsed_ms, errors, index_rebuild_ms, pipeline, total_embedded, total_generated,
// writes_per_second}. Errors: the project selection's or the first count's.
std::expected<nlohmann::json, std::string> bulk_embed(shell::AppHandle& app, db::DatabaseHandle& database,
                                                      const std::string& ns, std::optional<std::uint64_t> batch_size,
                                                      const db::EmbeddingConfig& config);

std::expected<nlohmann::json, std::string> graph_embed(const GraphEmbedArgs& args, db::DatabaseHandle& database,
                                                       shell::AppHandle& app);

}  // namespace kestrune::commands::code_graph
