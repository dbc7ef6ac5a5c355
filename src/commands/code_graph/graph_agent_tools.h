#pragma once
// The executor's code graph branches: graph_ingest, graph_update, graph_embed, graph_stats,
// graph_search, graph_file, graph_context, graph_semantic_search and graph_find_similar, on the
// db::code_graph operations. Folders and files pass the project confinement; function ids reach
// the store only as bound record ids; the shared handle goes back to its registry database when a
// tool is done, and is never held while the embedding backend works.

#include <string>

#include <nlohmann/json.hpp>

#include "tools/tool_call_context.h"
#include "db/embeddings.h"

namespace kestrune::db {
class DatabaseHandle;
}

namespace kestrune::commands::code_graph {

inline constexpr std::uint64_t kGraphEmbedBatch = 32;

// What one graph tool call works on.
struct GraphToolStores {
  db::DatabaseHandle* database = nullptr;
  db::EmbeddingConfig embeddings;
};
GraphToolStores graph_tool_stores(const agent::tools::ExecutorContext& context);

// Runs the named graph tool ("graph_ingest" ...); "Unknown tool: {name}" for any other name.
std::string run_graph_tool(std::string_view name, const nlohmann::json& arguments,
                           const agent::tools::ExecutorContext& context, const GraphToolStores& stores);
// The tools' body: the named tool on the application's stores.
std::string graph_tool_call(std::string_view name, const nlohmann::json& arguments,
                            const agent::tools::ExecutorContext& context);

}  // namespace kestrune::commands::code_graph
