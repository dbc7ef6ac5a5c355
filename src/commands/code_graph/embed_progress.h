#pragma once
// What bulk embedding and the embedding import share: the progress event, the vector index
// statements and the millisecond arithmetic.

#include <chrono>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "db/embed_progress_event.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::code_graph {

inline constexpr std::string_view kEmbedProgressEvent = db::kEmbedProgress.name;
inline constexpr std::string_view kDropVectorIndex = "REMOVE INDEX hnsw_code_embedding ON code_embedding;";
inline constexpr std::string_view kCreateVectorIndex =
    "DEFINE INDEX IF NOT EXISTS hnsw_code_embedding ON code_embedding FIELDS embedding HNSW DIMENSION 768 DIST COSINE "
    "TYPE F32 EFC 150 M 12;";

// {"phase": phase} and `fields`; a failure to send is ignored.
void emit_embed_progress(shell::AppHandle& app, std::string_view phase, nlohmann::json fields);

// Whole seconds x 1000 + nanoseconds / 1,000,000.
std::uint64_t whole_ms(std::chrono::nanoseconds elapsed);

// A rate as JSON: null when it is not finite.
nlohmann::json rate_json(double rate);

}  // namespace kestrune::commands::code_graph
