#include "knowledge/research.h"

#include "records/records.h"

#include "knowledge/search.h"

namespace kestrune::knowledge {

using sqlite::Result;

std::vector<std::string> decode_report_citations(std::string_view text) {
  auto citations = records::from_text<std::vector<std::string>>(text);
  return citations ? std::move(*citations) : std::vector<std::string>{};
}

ResearchReport research_report_from_row(sqlite::RowReader& row) {
  ResearchReport report;
  report.id = row.text(0);
  report.query = row.text(1);
  report.goal = row.optional_text(2);
  report.depth = row.text(3);
  report.status = row.text(4);
  report.content = row.text(5);
  report.citations = decode_report_citations(row.text(6));
  report.sources_count = row.integer(7);
  report.model = row.text(8);
  report.input_tokens = row.integer(9);
  report.output_tokens = row.integer(10);
  report.iterations = row.integer(11);
  report.total_cost = row.real(12);
  report.error = row.optional_text(13);
  report.created_at = row.text(14);
  report.updated_at = row.text(15);
  return report;
}

Result<ResearchReport> research_get_report(KnowledgeStore& store, const std::string& id) {
  auto statement = store.conn().prepare(
      "SELECT id, query, goal, depth, status, content, citations, sources_count,\n"
      "                    model, input_tokens, output_tokens, iterations, total_cost, error,\n"
      "                    created_at, updated_at\n"
      "             FROM research_reports WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, id); !bound) return std::unexpected(bound.error());
  return sqlite::first_row(*statement, research_report_from_row);
}

Result<std::vector<ResearchReport>> research_list_reports(KnowledgeStore& store, std::int64_t limit,
                                                          std::int64_t offset) {
  auto statement = store.conn().prepare(
      "SELECT id, query, goal, depth, status, content, citations, sources_count,\n"
      "                    model, input_tokens, output_tokens, iterations, total_cost, error,\n"
      "                    created_at, updated_at\n"
      "             FROM research_reports\n"
      "             ORDER BY created_at DESC LIMIT ?1 OFFSET ?2");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(limit, offset); !bound) return std::unexpected(bound.error());
  return sqlite::collect_rows(*statement, research_report_from_row);
}

Result<std::vector<ResearchReport>> research_search_reports(KnowledgeStore& store, std::string_view text,
                                                            std::int64_t limit) {
  const std::string match = research_match_query(text);
  // An empty match expression is a syntax error in the full-text engine; no words finds nothing.
  if (match.empty()) return std::vector<ResearchReport>{};
  auto statement = store.conn().prepare(
      "SELECT r.id, r.query, r.goal, r.depth, r.status, r.content, r.citations,\n"
      "                    r.sources_count, r.model, r.input_tokens, r.output_tokens, r.iterations,\n"
      "                    r.total_cost, r.error, r.created_at, r.updated_at\n"
      "             FROM research_reports r\n"
      "             JOIN research_reports_fts f ON r.rowid = f.rowid\n"
      "             WHERE research_reports_fts MATCH ?1\n"
      "             ORDER BY rank LIMIT ?2");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(match, limit); !bound) return std::unexpected(bound.error());
  return sqlite::collect_rows(*statement, research_report_from_row);
}

}  // namespace kestrune::knowledge
