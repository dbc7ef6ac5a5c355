#pragma once
// What the agent tools "save_memory_fact" and "search_memories" do with the memory store: embed,
// save or search, and fall back (to the knowledge store when the database refuses a save, to text
// search when there is no vector). The tool executor calls these with its parsed arguments and
// formats the results for the model.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "db/embeddings.h"

namespace kestrune::knowledge {
class KnowledgeStoreHandle;
}

namespace kestrune::commands::memory {

struct AgentFactToSave {
  std::string content;
  std::vector<std::string> tags;
  std::string category = "fact";
  std::string scope = "global";
  std::optional<std::string> project;
  std::optional<std::string> supersedes;  // the id of the fact this one replaces
};

enum class FactStoredIn { Database, KnowledgeStore };

struct SavedAgentFact {
  std::string id;
  FactStoredIn stored_in = FactStoredIn::Database;
};

// Saves with the content's vector when one could be made. When the database refuses the fact it
// goes to the knowledge store (tags joined by ", "); the error is the knowledge store's, or the
// database's when there is no knowledge store.
std::expected<SavedAgentFact, std::string> save_agent_memory_fact(db::DatabaseHandle& database,
                                                                  knowledge::KnowledgeStoreHandle* knowledge,
                                                                  const db::EmbeddingConfig& embeddings,
                                                                  const AgentFactToSave& fact);

struct AgentMemoryQuery {
  std::string query;
  std::optional<std::string> scope;
  std::optional<std::string> category;
  std::optional<std::string> project;
  std::uint64_t max_results = 10;
};

// The hybrid search (breadth 40) when the query could be embedded, else the text search with the
// scope, category and project filters.
std::expected<std::vector<nlohmann::json>, std::string> search_agent_memory(db::DatabaseHandle& database,
                                                                            const db::EmbeddingConfig& embeddings,
                                                                            const AgentMemoryQuery& query);

}  // namespace kestrune::commands::memory
