#include "knowledge/facts.h"

#include "knowledge/conversations.h"
#include "knowledge/timestamps.h"

namespace kestrune::knowledge {

using sqlite::Result;

MemoryFact memory_fact_from_row(sqlite::RowReader& row) {
  MemoryFact fact;
  fact.id = row.text(0);
  fact.category = row.text(1);
  fact.content = row.text(2);
  fact.source_conv_id = row.optional_text(3);
  fact.source_msg_id = row.optional_text(4);
  fact.project = row.optional_text(5);
  fact.tags = row.optional_text(6);
  fact.confidence = row.real(7);
  fact.created_at = row.text(8);
  fact.updated_at = row.text(9);
  fact.superseded_by = row.optional_text(10);
  return fact;
}

Result<void> knowledge_upsert_fact(KnowledgeStore& store, const MemoryFact& f) {
  auto statement = store.conn().prepare(
      "INSERT OR REPLACE INTO memory_facts\n"
      "             (id, category, content, source_conv_id, source_msg_id, project, tags, confidence, created_at, "
      "updated_at, superseded_by)\n"
      "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(f.id, f.category, f.content, f.source_conv_id, f.source_msg_id, f.project,
                                       f.tags, f.confidence, f.created_at, f.updated_at, f.superseded_by);
      !bound) {
    return bound;
  }
  return statement->run();
}

Result<std::vector<MemoryFact>> knowledge_list_active_facts(KnowledgeStore& store,
                                                            const std::optional<std::string>& project,
                                                            const std::optional<std::string>& category,
                                                            std::int64_t limit) {
  std::string conditions = "superseded_by IS NULL";
  if (project) conditions += " AND project = ?";
  if (category) conditions += " AND category = ?";
  auto statement = store.conn().prepare(
      "SELECT id, category, content, source_conv_id, source_msg_id, project, tags,\n"
      "                    confidence, created_at, updated_at, superseded_by\n"
      "             FROM memory_facts WHERE " +
      conditions + "\n             ORDER BY updated_at DESC LIMIT ?");
  if (!statement) return std::unexpected(statement.error());
  int index = 0;
  if (project) {
    if (auto bound = statement->bind(++index, *project); !bound) return std::unexpected(bound.error());
  }
  if (category) {
    if (auto bound = statement->bind(++index, *category); !bound) return std::unexpected(bound.error());
  }
  if (auto bound = statement->bind(++index, limit); !bound) return std::unexpected(bound.error());
  return sqlite::collect_rows(*statement, memory_fact_from_row);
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
