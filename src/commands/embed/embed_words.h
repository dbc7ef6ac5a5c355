#pragma once
// Words to vectors: the local embedding backend (server, then the program), and only when it
// fails an OpenAI-compatible embeddings call (the maker's proxy in managed mode, else OpenAI)
// asking for 768 dimensions.

#include <expected>
#include <string>
#include <vector>

#include "commands/embed/embed_records.h"
#include "db/embeddings.h"
#include "state/app_state.h"

namespace kestrune::commands::embed {

// The local backend's settings; the default one in the product, a test aims it at fakes.
db::EmbeddingConfig word_embedding_config();
void set_word_embedding_config(db::EmbeddingConfig config);

std::expected<std::vector<WordEmbedding>, std::string> embed_words(const std::vector<std::string>& words,
                                                                   const state::AppState& state);

}  // namespace kestrune::commands::embed
