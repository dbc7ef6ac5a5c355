#include "commands/embeddings/embedding_records.h"

namespace kestrune::commands::embeddings {

std::vector<BatchEmbedItem> build_batch_embed_items(const std::vector<std::string>& texts,
                                                    const std::string& model_path,
                                                    const std::optional<std::string>& task_type,
                                                    const std::optional<std::uint32_t>& output_dimensionality) {
  std::vector<BatchEmbedItem> items;
  items.reserve(texts.size());
  for (const auto& text : texts) {
    items.push_back({model_path, EmbedContent{{EmbedPart{text}}}, task_type, output_dimensionality});
  }
  return items;
}

}  // namespace kestrune::commands::embeddings
