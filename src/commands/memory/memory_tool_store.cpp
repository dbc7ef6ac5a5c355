#include "commands/memory/memory_tool_store.h"

#include "base/logger.h"
#include "db/memory.h"
#include "knowledge/extractor.h"
#include "knowledge/facts.h"
#include "knowledge/timestamps.h"

namespace kestrune::commands::memory {
namespace {

constexpr std::uint64_t kSearchBreadth = 40;

auto log() { return base::logger_for("kestrune_lib::db::memory"); }

// The one vector for `text`, or none (logged) when embedding failed or gave nothing.
std::optional<std::vector<float>> embed_one(const db::EmbeddingConfig& config, const std::string& text) {
  auto vectors = db::embed_texts(config, {text});
  if (!vectors) {
    log()->warn("Memory fact embedding failed (non-fatal): {}", vectors.error());
    return std::nullopt;
  }
  if (vectors->empty() || vectors->front().empty()) return std::nullopt;
  return std::move(vectors->front());
}

std::string joined_tags(const std::vector<std::string>& tags) {
  std::string text;
  for (const auto& tag : tags) {
    if (!text.empty()) text += ", ";
    text += tag;
  }
  return text;
}

}  // namespace

std::expected<SavedAgentFact, std::string> save_agent_memory_fact(db::DatabaseHandle& database,
                                                                  knowledge::KnowledgeStoreHandle* knowledge,
                                                                  const db::EmbeddingConfig& embeddings,
                                                                  const AgentFactToSave& fact) {
  // Embedding may take long: it runs before the database lock is taken.
  const auto vector = embed_one(embeddings, fact.content);
  std::string failure;
  {
    auto guard = database.lock();
    auto saved = db::memory::save_fact(*guard->memory, fact.content, fact.category, fact.scope, fact.tags, vector,
                                       std::nullopt, fact.project);
    if (saved) {
      if (fact.supersedes) db::memory::supersede_fact(*guard->memory, *saved, *fact.supersedes, "Updated by agent");
      return SavedAgentFact{*saved, FactStoredIn::Database};
    }
    failure = saved.error();
  }
  log()->warn("SurrealDB memory save failed: {}, falling back to SQLite", failure);
  if (!knowledge) return std::unexpected(failure);
  knowledge::MemoryFact row;
  row.id = knowledge::new_fact_id();
  row.category = fact.category;
  row.content = fact.content;
  row.project = fact.project;
  if (!fact.tags.empty()) row.tags = joined_tags(fact.tags);
  row.created_at = row.updated_at = knowledge::now_iso8601();
  auto locked = knowledge->lock();
  auto stored = knowledge::knowledge_upsert_fact(*locked, row);
  if (!stored) return std::unexpected(stored.error());
  return SavedAgentFact{row.id, FactStoredIn::KnowledgeStore};
}

std::expected<std::vector<nlohmann::json>, std::string> search_agent_memory(db::DatabaseHandle& database,
                                                                            const db::EmbeddingConfig& embeddings,
                                                                            const AgentMemoryQuery& query) {
  const auto vector = embed_one(embeddings, query.query);
  auto guard = database.lock();
  if (vector) {
    auto found = db::memory_hybrid_search(*guard->memory, query.query, *vector, query.max_results, kSearchBreadth);
    if (found) {
      log()->info("memory_search '{}': {} results (hybrid FTS+vector)", query.query, found->size());
      return found;
    }
  }
  return db::memory_search(*guard->memory, query.query, query.scope, query.category, query.project,
                           query.max_results);
}

}  // namespace kestrune::commands::memory
