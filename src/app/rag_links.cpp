#include "app/rag_links.h"

#include "commands/chat/knowledge_context.h"
#include "commands/vertex_rag/vertex_rag.h"

namespace kestrune::app {

void connect_rag_retriever() {
  commands::chat::set_rag_retriever(
      [](const std::string& service_base, const std::string& key, const std::string& corpus_id,
         const std::string& query, unsigned top_k)
          -> std::expected<std::vector<commands::chat::RetrievedContext>, std::string> {
        auto contexts = commands::vertex_rag::retrieve(key, service_base, corpus_id, query, top_k, std::nullopt);
        if (!contexts) return std::unexpected(std::move(contexts.error()));
        std::vector<commands::chat::RetrievedContext> retrieved;
        retrieved.reserve(contexts->size());
        for (auto& context : *contexts) {
          retrieved.push_back({std::move(context.source_name), context.score, std::move(context.text)});
        }
        return retrieved;
      });
}

}  // namespace kestrune::app
