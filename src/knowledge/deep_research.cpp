#include "knowledge/deep_research.h"

#include "records/records.h"

namespace kestrune::knowledge {
std::vector<Citation> decode_task_citations(std::string_view text) {
  auto citations = records::from_text<std::vector<Citation>>(text);
  return citations ? std::move(*citations) : std::vector<Citation>{};
}

DeepResearchTask deep_research_task_from_row(sqlite::RowReader& row) {
  DeepResearchTask task;
  task.id = row.text(0);
  task.query = row.text(1);
  task.depth = row.text(2);
  task.model = row.text(3);
  task.provider = row.text(4);
  task.status = row.text(5);
  task.report_text = row.optional_text(6);
  task.citations = decode_task_citations(row.text(7));
  task.search_count = row.integer(8);
  task.created_at = row.integer(9);
  task.completed_at = row.optional_integer(10);
  task.error = row.optional_text(11);
  return task;
}

sqlite::Result<DeepResearchTask> deep_research_get_task(KnowledgeStore& store, const std::string& id) {
  auto statement = store.conn().prepare(
      "SELECT id, query, depth, model, provider, status, report_text, citations,\n"
      "                    search_count, created_at, completed_at, error\n"
      "             FROM deep_research_tasks WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, id); !bound) return std::unexpected(bound.error());
  return sqlite::first_row(*statement, deep_research_task_from_row);
}

sqlite::Result<std::vector<DeepResearchTask>> deep_research_list_tasks(KnowledgeStore& store, std::int64_t limit) {
  auto statement = store.conn().prepare(
      "SELECT id, query, depth, model, provider, status, report_text, citations,\n"
      "                    search_count, created_at, completed_at, error\n"
      "             FROM deep_research_tasks\n"
      "             ORDER BY created_at DESC LIMIT ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, limit); !bound) return std::unexpected(bound.error());
  return sqlite::collect_rows(*statement, deep_research_task_from_row);
}

}  // namespace kestrune::knowledge
