#pragma once
// Memory facts: durable statements kept across sessions. A fact is active while superseded_by is
// null; replacing or forgetting one fills superseded_by and keeps the row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "knowledge/store.h"
#include "records/declare.h"

namespace kestrune::knowledge {

struct MemoryFact {
  std::string id;
  std::string category;
  std::string content;
  std::optional<std::string> source_conv_id;
  std::optional<std::string> source_msg_id;
  std::optional<std::string> project;
  std::optional<std::string> tags;
  double confidence = 1.0;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> superseded_by;
};

// Also the row of memory_facts.
inline auto describe(records::For<MemoryFact> r) {
  return r.record("MemoryFact", r.required("id", &MemoryFact::id), r.required("category", &MemoryFact::category),
                  r.required("content", &MemoryFact::content),
                  r.optional("source_conv_id", &MemoryFact::source_conv_id),
                  r.optional("source_msg_id", &MemoryFact::source_msg_id), r.optional("project", &MemoryFact::project),
                  r.optional("tags", &MemoryFact::tags), r.required("confidence", &MemoryFact::confidence),
                  r.required("created_at", &MemoryFact::created_at), r.required("updated_at", &MemoryFact::updated_at),
                  r.optional("superseded_by", &MemoryFact::superseded_by));
}

// The id a forgotten fact is superseded by.
inline constexpr const char* kForgottenFact = "forgotten";

// Inserts the fact, replacing a row with the same id whole.
sqlite::Result<void> knowledge_upsert_fact(KnowledgeStore& store, const MemoryFact& fact);
// Active facts, most recently updated first. Works whatever the memory switch says.
sqlite::Result<std::vector<MemoryFact>> knowledge_list_active_facts(KnowledgeStore& store,
                                                                    const std::optional<std::string>& project,
                                                                    const std::optional<std::string>& category,
                                                                    std::int64_t limit);
sqlite::Result<std::int64_t> knowledge_count_facts(KnowledgeStore& store);
// Retires `old_id` in favour of `new_id` (or kForgottenFact); success whether or not the id exists.
sqlite::Result<void> knowledge_supersede_fact(KnowledgeStore& store, const std::string& old_id,
                                              const std::string& new_id);

}  // namespace kestrune::knowledge
