#include "commands/knowledge/knowledge_commands.h"

#include <limits>

#include "knowledge/extractor.h"
#include "knowledge/timestamps.h"

namespace kestrune::commands::knowledge {
namespace {

namespace kn = kestrune::knowledge;

constexpr std::uint64_t kDefaultSearchLimit = 10;
constexpr std::uint64_t kDefaultListLimit = 50;

// SQLite takes signed limits; anything larger means "all" anyway.
std::int64_t sql_count(std::uint64_t value) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

std::expected<std::vector<kn::FactSearchHit>, std::string> knowledge_search(Store& store, const std::string& query,
                                                                            const std::optional<std::string>& category,
                                                                            const std::optional<std::string>& project,
                                                                            std::optional<std::uint64_t> limit) {
  auto locked = store.lock();
  return kn::knowledge_search_facts(*locked, query, project, category,
                                    sql_count(limit.value_or(kDefaultSearchLimit)));
}

KnowledgeStats knowledge_stats(Store& store) {
  auto locked = store.lock();
  KnowledgeStats stats;
  stats.conversation_count = kn::count_conversations(*locked).value_or(0);
  stats.message_count = kn::count_messages(*locked).value_or(0);
  stats.fact_count = kn::knowledge_count_facts(*locked).value_or(0);
  stats.memory_enabled = locked->memory_enabled();
  return stats;
}

std::expected<std::vector<kn::MemoryFact>, std::string> knowledge_list_facts(Store& store,
                                                                             const std::optional<std::string>& project,
                                                                             const std::optional<std::string>& category,
                                                                             std::optional<std::uint64_t> limit) {
  auto locked = store.lock();
  return kn::knowledge_list_active_facts(*locked, project, category, sql_count(limit.value_or(kDefaultListLimit)));
}

std::expected<std::string, std::string> knowledge_save_fact(Store& store, const std::string& category,
                                                            const std::string& content,
                                                            const std::optional<std::string>& project,
                                                            const std::optional<std::string>& tags) {
  auto locked = store.lock();
  if (!locked->memory_enabled()) return std::unexpected("Memory is disabled");
  kn::MemoryFact fact;
  fact.id = kn::new_fact_id();
  fact.category = category;
  fact.content = content;
  fact.project = project;
  fact.tags = tags;
  fact.confidence = 1.0;
  fact.created_at = fact.updated_at = kn::now_iso8601();
  auto stored = kn::knowledge_upsert_fact(*locked, fact);
  if (!stored) return std::unexpected(stored.error());
  return fact.id;
}

std::expected<void, std::string> knowledge_forget_fact(Store& store, const std::string& fact_id) {
  auto locked = store.lock();
  return kn::knowledge_supersede_fact(*locked, fact_id, kn::kForgottenFact);
}

std::expected<std::vector<kn::ConversationSummary>, std::string> knowledge_list_conversations(
    Store& store, std::optional<std::uint64_t> limit, std::optional<std::uint64_t> offset,
    const std::optional<std::string>& source) {
  auto locked = store.lock();
  return kn::knowledge_list_conversations_page(*locked, sql_count(limit.value_or(kDefaultListLimit)),
                                               sql_count(offset.value_or(0)), source);
}

std::expected<std::vector<kn::KnowledgeMessage>, std::string> knowledge_get_messages(
    Store& store, const std::string& conversation_id) {
  auto locked = store.lock();
  return kn::get_messages(*locked, conversation_id);
}

bool get_memory_enabled(Store& store) {
  auto locked = store.lock();
  return locked->memory_enabled();
}

std::expected<void, std::string> set_memory_enabled(Store& store, bool enabled) {
  auto locked = store.lock();
  return locked->set_memory_enabled(enabled);
}

std::expected<void, std::string> set_session_incognito(Store& store, const std::string& conversation_id,
                                                       bool incognito) {
  auto locked = store.lock();
  return kn::set_session_incognito(*locked, conversation_id, incognito);
}

}  // namespace kestrune::commands::knowledge
