#include "knowledge/facts.h"

#include "knowledge/conversations.h"
#include "knowledge/sqlite_records.h"
#include "knowledge/timestamps.h"

namespace kestrune::knowledge {

using sqlite::Result;

Result<void> knowledge_upsert_fact(KnowledgeStore& store, const MemoryFact& fact) {
  static const std::string sql = sqlite::replace_into("memory_facts", records::row_names<MemoryFact>());
  auto statement = store.conn().prepare(sql);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_row(records::to_row(fact)); !bound) return bound;
  return statement->run();
}

Result<std::vector<MemoryFact>> knowledge_list_active_facts(KnowledgeStore& store,
                                                            const std::optional<std::string>& project,
                                                            const std::optional<std::string>& category,
                                                            std::int64_t limit) {
  std::string conditions = "superseded_by IS NULL";
  if (project) conditions += " AND project = ?";
  if (category) conditions += " AND category = ?";
  static const std::string columns = sqlite::column_list(records::row_names<MemoryFact>());
  auto statement = store.conn().prepare("SELECT " + columns + " FROM memory_facts WHERE " + conditions +
                                        " ORDER BY updated_at DESC LIMIT ?");
  if (!statement) return std::unexpected(statement.error());
  int index = 0;
  if (project) {
    if (auto bound = statement->bind(++index, *project); !bound) return std::unexpected(bound.error());
  }
  if (category) {
    if (auto bound = statement->bind(++index, *category); !bound) return std::unexpected(bound.error());
  }
  if (auto bound = statement->bind(++index, limit); !bound) return std::unexpected(bound.error());
  return sqlite::collect_records<MemoryFact>(*statement);
}

Result<std::int64_t> knowledge_count_facts(KnowledgeStore& store) {
  return count_rows(store, "SELECT COUNT(*) FROM memory_facts WHERE superseded_by IS NULL");
}

Result<void> knowledge_supersede_fact(KnowledgeStore& store, const std::string& old_id, const std::string& new_id) {
  auto statement = store.conn().prepare("UPDATE memory_facts SET superseded_by = ?1, updated_at = ?2 WHERE id = ?3");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(new_id, now_iso8601(), old_id); !bound) return bound;
  return statement->run();
}

}  // namespace kestrune::knowledge
