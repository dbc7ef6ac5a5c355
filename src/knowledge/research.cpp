#include "knowledge/research.h"

#include "records/records.h"

#include "knowledge/search.h"
#include "knowledge/sqlite_records.h"

namespace kestrune::knowledge {

using sqlite::Result;

std::vector<std::string> decode_report_citations(std::string_view text) {
  auto citations = records::from_text<std::vector<std::string>>(text);
  return citations ? std::move(*citations) : std::vector<std::string>{};
}

namespace {

std::string report_columns(std::string_view prefix = {}) {
  return sqlite::column_list(records::row_names<ResearchReport>(), prefix);
}

}  // namespace

Result<ResearchReport> research_get_report(KnowledgeStore& store, const std::string& id) {
  auto statement = store.conn().prepare("SELECT " + report_columns() + " FROM research_reports WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, id); !bound) return std::unexpected(bound.error());
  return sqlite::first_record<ResearchReport>(*statement);
}

Result<std::vector<ResearchReport>> research_list_reports(KnowledgeStore& store, std::int64_t limit,
                                                          std::int64_t offset) {
  auto statement = store.conn().prepare("SELECT " + report_columns() +
                                        " FROM research_reports ORDER BY created_at DESC LIMIT ?1 OFFSET ?2");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(limit, offset); !bound) return std::unexpected(bound.error());
  return sqlite::collect_records<ResearchReport>(*statement);
}

Result<std::vector<ResearchReport>> research_search_reports(KnowledgeStore& store, std::string_view text,
                                                            std::int64_t limit) {
  // No words give an empty expression, which the full-text engine refuses: the caller sees its error.
  const std::string match = research_match_query(text);
  auto statement = store.conn().prepare(
      "SELECT " + report_columns("r.") +
      "\n             FROM research_reports r\n"
      "             JOIN research_reports_fts f ON r.rowid = f.rowid\n"
      "             WHERE research_reports_fts MATCH ?1\n"
      "             ORDER BY rank LIMIT ?2");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(match, limit); !bound) return std::unexpected(bound.error());
  return sqlite::collect_records<ResearchReport>(*statement);
}

}  // namespace kestrune::knowledge
