#pragma once
// Importing embeddings computed elsewhere: a JSON-lines file of text chunks with 768-number
// vectors, grouped by document; each function takes the vector of the chunk of its own file that
// holds its first code line (or its name's definition). Progress goes out as
// "graph-embed-progress". The file is read before the store is taken; the writes take the shared
// handle one round of chunks at a time.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "records/declare.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::code_graph {

inline constexpr std::size_t kEmbeddingDimension = 768;

struct GraphImportEmbeddingsArgs {
  std::string ns;
  std::string jsonl_path;
};
inline auto describe(records::For<GraphImportEmbeddingsArgs> r) {
  return r.record("GraphImportEmbeddingsArgs", r.required("namespace", &GraphImportEmbeddingsArgs::ns),
                  r.required("jsonlPath", &GraphImportEmbeddingsArgs::jsonl_path));
}

struct EmbeddingChunk {
  std::string text;
  std::uint64_t chunk_index = 0;
  std::vector<float> vector;
};
// doc_id → its chunks by chunk index (stable). Ordered, so the base-name step picks the first
// matching document in byte order.
using ChunkMap = std::map<std::string, std::vector<EmbeddingChunk>, std::less<>>;

// Errors: "Open JSONL: ", "Read line: ", "Parse JSON: " and the reason, or "Missing doc_id".
std::expected<ChunkMap, std::string> read_embedding_chunks(const std::string& path);

// The document of a function's file, by the five prefix steps and then the base name.
const std::vector<EmbeddingChunk>* find_document(const ChunkMap& chunks, std::string_view file);

// The chunk holding the code's first significant line, else the name's definition.
const EmbeddingChunk* choose_chunk(const std::vector<EmbeddingChunk>& document, std::string_view code,
                                   std::string_view name);

std::expected<nlohmann::json, std::string> import_embeddings(shell::AppHandle& app, db::DatabaseHandle& database,
                                                             const std::string& ns, const std::string& jsonl_path);

std::expected<nlohmann::json, std::string> graph_import_embeddings(const GraphImportEmbeddingsArgs& args,
                                                                   db::DatabaseHandle& database,
                                                                   shell::AppHandle& app);

}  // namespace kestrune::commands::code_graph
