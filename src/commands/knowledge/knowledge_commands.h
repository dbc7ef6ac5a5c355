#pragma once
// The knowledge store as the page reaches it: facts (search, list, save, forget), conversations
// and their messages, the memory switch and incognito marks. Each body holds the store's lock
// for its store calls; the answer is encoded after the lock is released.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "knowledge/conversations.h"
#include "knowledge/facts.h"
#include "knowledge/search.h"
#include "knowledge/store.h"
#include "records/declare.h"

namespace kestrune::commands::knowledge {

struct KnowledgeStats {
  std::int64_t conversation_count = 0;
  std::int64_t message_count = 0;
  std::int64_t fact_count = 0;
  bool memory_enabled = true;
};
inline auto describe(records::For<KnowledgeStats> r) {
  return r.record("KnowledgeStats", r.required("conversationCount", &KnowledgeStats::conversation_count),
                  r.required("messageCount", &KnowledgeStats::message_count),
                  r.required("factCount", &KnowledgeStats::fact_count),
                  r.required("memoryEnabled", &KnowledgeStats::memory_enabled));
}

using Store = kestrune::knowledge::KnowledgeStoreHandle;

// Empty when memory is off or the query is blank; 10 hits by default.
std::expected<std::vector<kestrune::knowledge::FactSearchHit>, std::string> knowledge_search(
    Store& store, const std::string& query, const std::optional<std::string>& category,
    const std::optional<std::string>& project, std::optional<std::uint64_t> limit);

// Failed counts are 0: never an error.
KnowledgeStats knowledge_stats(Store& store);

// Active facts, most recently updated first; 50 by default.
std::expected<std::vector<kestrune::knowledge::MemoryFact>, std::string> knowledge_list_facts(
    Store& store, const std::optional<std::string>& project, const std::optional<std::string>& category,
    std::optional<std::uint64_t> limit);

// The new fact's id; "Memory is disabled" while the switch is off.
std::expected<std::string, std::string> knowledge_save_fact(Store& store, const std::string& category,
                                                            const std::string& content,
                                                            const std::optional<std::string>& project,
                                                            const std::optional<std::string>& tags);

// Supersedes the fact by "forgotten"; an unknown id changes nothing and succeeds.
std::expected<void, std::string> knowledge_forget_fact(Store& store, const std::string& fact_id);

// 50 conversations from offset 0 by default, most recently updated first.
std::expected<std::vector<kestrune::knowledge::ConversationSummary>, std::string> knowledge_list_conversations(
    Store& store, std::optional<std::uint64_t> limit, std::optional<std::uint64_t> offset,
    const std::optional<std::string>& source);

std::expected<std::vector<kestrune::knowledge::KnowledgeMessage>, std::string> knowledge_get_messages(
    Store& store, const std::string& conversation_id);

bool get_memory_enabled(Store& store);
// The stored row first, the flag only when the row was written.
std::expected<void, std::string> set_memory_enabled(Store& store, bool enabled);
std::expected<void, std::string> set_session_incognito(Store& store, const std::string& conversation_id,
                                                       bool incognito);

}  // namespace kestrune::commands::knowledge
