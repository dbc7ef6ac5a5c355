#include "knowledge/deep_research.h"

#include <nlohmann/json.hpp>

namespace kestrune::knowledge {
namespace {

std::optional<Citation> citation_from_json(const nlohmann::json& item) {
  if (item.is_object()) {
    const auto url = item.find("url");
    const auto title = item.find("title");
    if (url == item.end() || title == item.end() || !url->is_string() || !title->is_string()) return std::nullopt;
    return Citation{url->get<std::string>(), title->get<std::string>()};
  }
  if (item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_string()) {
    return Citation{item[0].get<std::string>(), item[1].get<std::string>()};
  }
  return std::nullopt;
}

}  // namespace

std::vector<Citation> decode_task_citations(std::string_view text) {
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_array()) return {};
  std::vector<Citation> citations;
  for (const auto& item : value) {
    auto citation = citation_from_json(item);
    if (!citation) return {};
    citations.push_back(std::move(*citation));
  }
  return citations;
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
