#pragma once
// The knowledge-base step of a chat message: contexts retrieved from each linked corpus are put
// after the system prompt. The retrieval itself belongs to the knowledge-base service code, which
// installs it at start-up; without one no corpus is asked.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::commands::chat {

struct RetrievedContext {
  std::optional<std::string> source_name;
  std::optional<double> score;
  std::string text;
};

// (service base, key, corpus id, query, top-k) -> contexts, or the error text.
using RagRetriever = std::function<std::expected<std::vector<RetrievedContext>, std::string>(
    const std::string& service_base, const std::string& key, const std::string& corpus_id, const std::string& query,
    unsigned top_k)>;

// Installs the retrieval; an empty one removes it.
void set_rag_retriever(RagRetriever retriever);

// "--- {source} (score: {0.000}) ---\n{text}"; "unknown" and 0 for what the context lacks.
std::string format_context(const RetrievedContext& context);

// The system prompt with the contexts of every corpus appended under the heading, or none when
// no context came back (the prompt then stays as sent). Corpora are asked one after the other;
// a failing one is logged and skipped.
std::optional<std::string> system_prompt_with_contexts(const std::optional<std::string>& system_prompt,
                                                       const std::vector<std::string>& corpus_ids,
                                                       const std::string& query, const std::string& service_base,
                                                       const std::string& key);

}  // namespace kestrune::commands::chat
