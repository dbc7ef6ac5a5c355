#pragma once
// The executor's memory branches: "save_memory_fact", "search_memories" (the memory store first,
// the knowledge store as second home) and "recall_conversation" (the knowledge store).

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"
#include "db/embeddings.h"

namespace kestrune::db {
class DatabaseHandle;
}
namespace kestrune::knowledge {
class KnowledgeStoreHandle;
}

namespace kestrune::commands::agent::executor_tools {

// The stores one call works on; either may be missing.
struct MemoryStores {
  db::DatabaseHandle* database = nullptr;
  knowledge::KnowledgeStoreHandle* knowledge = nullptr;
  db::EmbeddingConfig embeddings;
};
// The application's managed stores and the default embedding configuration.
MemoryStores memory_stores(const tools::ExecutorContext& context);

std::string save_memory_fact(const nlohmann::json& arguments, const MemoryStores& stores);
std::string search_memories(const nlohmann::json& arguments, const MemoryStores& stores);
std::string recall_conversation(const nlohmann::json& arguments, knowledge::KnowledgeStoreHandle* knowledge);

std::string save_memory_fact_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string search_memories_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);
std::string recall_conversation_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
