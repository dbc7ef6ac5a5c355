#pragma once
// The answers of the embedding commands as the page receives them.

#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::embed {

struct EmbeddingsResult {
  std::vector<std::vector<double>> embeddings;
  std::string model;
  std::uint32_t dimensions = 0;
};
inline auto describe(records::For<EmbeddingsResult> r) {
  return r.record("EmbeddingsResult", r.required("embeddings", &EmbeddingsResult::embeddings),
                  r.required("model", &EmbeddingsResult::model),
                  r.required("dimensions", &EmbeddingsResult::dimensions));
}

struct WordEmbedding {
  std::string word;
  std::vector<float> vector;
};
inline auto describe(records::For<WordEmbedding> r) {
  return r.record("WordEmbedding", r.required("word", &WordEmbedding::word),
                  r.required("vector", &WordEmbedding::vector));
}

}  // namespace kestrune::commands::embed
