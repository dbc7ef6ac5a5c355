#include "commands/chat/knowledge_context.h"

#include <cstdio>
#include <mutex>

#include "base/logger.h"

namespace kestrune::commands::chat {
namespace {

std::mutex retriever_mutex;
RagRetriever installed_retriever;

RagRetriever current_retriever() {
  std::lock_guard lock(retriever_mutex);
  return installed_retriever;
}

constexpr std::string_view kHeading =
    "\n\nKNOWLEDGE BASE CONTEXT (from Vertex AI RAG — use this to ground your answer):\n";

}  // namespace

void set_rag_retriever(RagRetriever retriever) {
  std::lock_guard lock(retriever_mutex);
  installed_retriever = std::move(retriever);
}

std::string format_context(const RetrievedContext& context) {
  char score[64];
  std::snprintf(score, sizeof score, "%.3f", context.score.value_or(0.0));
  return "--- " + context.source_name.value_or("unknown") + " (score: " + score + ") ---\n" + context.text;
}

std::optional<std::string> system_prompt_with_contexts(const std::optional<std::string>& system_prompt,
                                                       const std::vector<std::string>& corpus_ids,
                                                       const std::string& query, const std::string& service_base,
                                                       const std::string& key) {
  const RagRetriever retriever = current_retriever();
  if (!retriever) return std::nullopt;
  std::string joined;
  for (const auto& corpus_id : corpus_ids) {
    auto contexts = retriever(service_base, key, corpus_id, query, 5);
    if (!contexts) {
      base::logger_for("kestrune_lib::commands::chat")
          ->warn("RAG retrieval failed for corpus {}: {}", corpus_id, contexts.error());
      continue;
    }
    for (const auto& context : *contexts) {
      if (!joined.empty()) joined += "\n\n";
      joined += format_context(context);
    }
  }
  if (joined.empty()) return std::nullopt;
  return system_prompt.value_or("") + std::string(kHeading) + joined;
}

}  // namespace kestrune::commands::chat
