#include "commands/memory/memory_agent_tools.h"

#include <algorithm>

#include "base/fill.h"
#include "base/logger.h"
#include "tools/tool_arguments.h"
#include "tools/tool_results.h"
#include "commands/memory/memory_tool_store.h"
#include "db/database.h"
#include "db/embedding_server_config.h"
#include "knowledge/conversations.h"
#include "knowledge/extractor.h"
#include "knowledge/facts.h"
#include "knowledge/search.h"
#include "knowledge/store.h"
#include "knowledge/timestamps.h"
#include "shell/app_handle.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace args = tools::args;

constexpr std::uint64_t kDefaultMaxResults = 10;
constexpr std::uint64_t kDefaultMaxMessages = 50;
constexpr std::size_t kToolResultShown = 300;
constexpr std::string_view kNoMatches = "No matching memories found.";

auto log() { return base::logger_for("kestrune_lib::commands::agent"); }

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string text_member(const nlohmann::json& row, const char* key) {
  const auto found = row.find(key);
  return found != row.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string entry(std::size_t number, std::string category, const std::string& created_at, const std::string& tags,
                  const std::string& content) {
  if (category.empty()) category = "fact";
  return base::fill("{}. [{}] ({}){}\n   {}\n\n", number, upper(std::move(category)),
                     knowledge::relative_time(created_at), tags, content);
}

std::string memory_listing(const std::vector<nlohmann::json>& rows) {
  std::string out = base::fill("Found {} matching facts:\n\n", rows.size());
  std::size_t number = 0;
  for (const auto& row : rows) {
    std::string tags;
    if (const auto found = row.find("tags"); found != row.end() && found->is_array())
      for (const auto& tag : *found)
        if (tag.is_string()) tags += " #" + tag.get<std::string>();
    out += entry(++number, text_member(row, "category"), text_member(row, "created_at"), tags,
                 text_member(row, "content"));
  }
  return out;
}

std::string knowledge_listing(const std::vector<knowledge::FactSearchHit>& rows) {
  std::string out = base::fill("Found {} matching facts:\n\n", rows.size());
  std::size_t number = 0;
  for (const auto& row : rows) {
    const std::string tags = row.tags && !row.tags->empty() ? " " + *row.tags : std::string();
    out += entry(++number, row.category, row.created_at, tags, row.content);
  }
  return out;
}

std::string search_knowledge_store(knowledge::KnowledgeStoreHandle* knowledge, const std::string& query,
                                   const std::optional<std::string>& category,
                                   const std::optional<std::string>& project, std::uint64_t limit) {
  if (!knowledge) return std::string(kNoMatches);
  auto locked = knowledge->lock();
  auto found = knowledge::knowledge_search_facts(*locked, query, project, category,
                                                 static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX)));
  if (!found) {
    log()->warn("Knowledge store search error: {}", found.error());
    return std::string(kNoMatches);
  }
  if (found->empty()) return std::string(kNoMatches);
  return knowledge_listing(*found);
}

// A tool result shown in at most 300 bytes, cut at a character boundary.
std::string shown_result(const std::string& content) {
  if (content.size() <= kToolResultShown) return content;
  std::size_t cut = kToolResultShown;
  while (cut > 0 && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80) --cut;
  return content.substr(0, cut) + "... [truncated]";
}

}  // namespace

MemoryStores memory_stores(const tools::ExecutorContext& context) {
  MemoryStores stores;
  if (context.app) {
    stores.database = context.app->state<db::DatabaseHandle>().get();
    stores.knowledge = context.app->state<knowledge::KnowledgeStoreHandle>().get();
  }
  stores.embeddings = db::embedding_server_config();
  return stores;
}

std::string save_memory_fact(const nlohmann::json& arguments, const MemoryStores& stores) {
  memory::AgentFactToSave fact;
  fact.content = args::text(arguments, "content");
  if (fact.content.empty()) return tools::argument_required("content");
  fact.tags = args::text_list(arguments, "tags");
  fact.category = args::text(arguments, "category", "fact");
  fact.project = args::optional_text(arguments, "project");
  fact.supersedes = args::optional_text(arguments, "supersedes");
  fact.scope = args::text(arguments, "scope", "global");

  // The memory store alone here (it logs its own refusal); the second home follows below.
  std::string failure = "no database";
  if (stores.database) {
    auto saved = memory::save_agent_memory_fact(*stores.database, nullptr, stores.embeddings, fact);
    if (saved)
      return base::fill("Saved memory fact {} ({}, {} tags{})", saved->id, fact.category, fact.tags.size(),
                         fact.supersedes ? ", supersedes " + *fact.supersedes : std::string());
    failure = saved.error();
  } else {
    log()->warn("SurrealDB memory save failed: {}, falling back to SQLite", failure);
  }
  if (!stores.knowledge) return "Error: memory fact not saved: " + failure;

  auto locked = stores.knowledge->lock();
  if (!locked->memory_enabled()) return "Memory is disabled — fact not saved.";
  knowledge::MemoryFact row;
  row.id = knowledge::new_fact_id();
  row.category = fact.category;
  row.content = fact.content;
  row.project = fact.project;
  try {
    row.tags = nlohmann::json(fact.tags).dump();
  } catch (const nlohmann::json::exception&) {
    row.tags = "";
  }
  row.confidence = 1.0;
  row.created_at = row.updated_at = knowledge::now_iso8601();
  if (auto stored = knowledge::knowledge_upsert_fact(*locked, row); !stored) {
    log()->warn("Knowledge store save also failed: {}", stored.error());
    return "Error: memory fact not saved: " + stored.error();
  }
  return base::fill("Saved memory fact ({}, {} tags) — SurrealDB primary failed, stored in SQLite fallback",
                     fact.category, fact.tags.size());
}

std::string search_memories(const nlohmann::json& arguments, const MemoryStores& stores) {
  memory::AgentMemoryQuery query;
  query.query = args::text(arguments, "query");
  if (query.query.empty()) return tools::argument_required("query");
  query.category = args::optional_text(arguments, "category");
  query.project = args::optional_text(arguments, "project");
  query.scope = args::optional_text(arguments, "scope");
  const auto max_results = args::optional_count(arguments, "max_results");
  query.max_results = max_results ? *max_results : args::count(arguments, "limit", kDefaultMaxResults);

  if (stores.database) {
    auto rows = memory::search_agent_memory(*stores.database, stores.embeddings, query);
    if (!rows)
      log()->warn("SurrealDB memory search failed: {}, trying SQLite fallback", rows.error());
    else if (!rows->empty())
      return memory_listing(*rows);
  }
  return search_knowledge_store(stores.knowledge, query.query, query.category, query.project, query.max_results);
}

std::string recall_conversation(const nlohmann::json& arguments, knowledge::KnowledgeStoreHandle* knowledge) {
  const auto id = args::text(arguments, "conversation_id");
  if (id.empty()) return tools::argument_required("conversation_id");
  const auto max_messages = args::count(arguments, "max_messages", kDefaultMaxMessages);
  if (!knowledge) return "Knowledge store not available.";
  auto locked = knowledge->lock();
  auto messages = knowledge::get_messages(*locked, id);
  if (!messages) return "Error loading conversation: " + messages.error();
  if (messages->empty()) return "No messages found for conversation " + id;
  std::string title = "Unknown";
  if (auto conversation = knowledge::get_conversation(*locked, id); conversation && !conversation->title.empty())
    title = conversation->title;
  const std::size_t total = messages->size();
  const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(total, max_messages));
  std::string out =
      base::fill("Conversation: {}\nID: {}\nShowing {} of {} messages:\n\n", title, id, shown, total);
  for (std::size_t i = total - shown; i < total; ++i) {
    const auto& message = (*messages)[i];
    if (message.role == "user")
      out += "Human: " + message.content + "\n\n";
    else if (message.role == "assistant")
      out += "Assistant: " + message.content + "\n\n";
    else if (message.role == "tool_call")
      out += "[Tool call: " + message.tool_name.value_or("unknown") + "]\n";
    else if (message.role == "tool_result")
      out += "[Tool result: " + shown_result(message.content) + "]\n";
    else
      out += message.role + ": " + message.content + "\n\n";
  }
  return out;
}

std::string save_memory_fact_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  return save_memory_fact(arguments, memory_stores(context));
}
std::string search_memories_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  return search_memories(arguments, memory_stores(context));
}
std::string recall_conversation_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  return recall_conversation(arguments, memory_stores(context).knowledge);
}

}  // namespace kestrune::commands::agent::executor_tools
