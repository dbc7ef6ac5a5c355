#pragma once
// Texts to embedding vectors: through the maker's service in managed mode, else Gemini's batch
// call with the user's key. The key travels in the x-goog-api-key header, never in the address.

#include <expected>
#include <string>

#include "commands/embed/embed_records.h"
#include "commands/embeddings/embedding_records.h"
#include "state/app_state.h"
#include "tool_error/tool_error.h"

namespace kestrune::commands::embed {

struct GeminiEmbeddings {
  std::vector<std::vector<double>> embeddings;
  std::string model;
  std::uint32_t dimensions = 0;
};

// The Gemini road alone: the input checks, then one request (120 s limit).
tool_error::ToolResult<GeminiEmbeddings> embed_with_gemini(const embeddings::EmbedRequest& request,
                                                           const std::optional<std::string>& api_key);

std::expected<EmbeddingsResult, std::string> generate_embeddings(const embeddings::EmbedRequest& request,
                                                                 const state::AppState& state);

}  // namespace kestrune::commands::embed
