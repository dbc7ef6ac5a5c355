#include "knowledge/search.h"

#include "knowledge/sqlite_records.h"
#include "knowledge/unicode_text.h"
#include "base/utf8.h"

namespace kestrune::knowledge {

std::string fact_match_query(std::string_view text) {
  std::string query;
  for (std::string_view word : split_white_space(text)) {
    std::string kept;
    for (std::size_t pos = 0; pos < word.size();) {
      const std::size_t start = pos;
      const char32_t c = next_code_point(word, pos);
      if (c == '-' || c == '_' || is_alphanumeric(c)) kept.append(word.substr(start, pos - start));
    }
    if (kept.empty()) continue;
    if (!query.empty()) query += " AND ";
    query += '"' + kept + '"';
  }
  return query.empty() ? "\"\"" : query;
}

std::string research_match_query(std::string_view text) {
  std::string query;
  for (std::string_view word : split_white_space(text)) {
    if (!query.empty()) query += ' ';
    query += '"';
    for (char c : word) {
      if (c != '"') query += c;
    }
    query += '"';
  }
  return query;
}

sqlite::Result<std::vector<FactSearchHit>> knowledge_search_facts(KnowledgeStore& store, std::string_view text,
                                                                  const std::optional<std::string>& project,
                                                                  const std::optional<std::string>& category,
                                                                  std::int64_t limit) {
  if (!store.memory_enabled()) return std::vector<FactSearchHit>{};
  const std::string_view trimmed = base::trim_whitespace(text);
  if (trimmed.empty()) return std::vector<FactSearchHit>{};

  std::string conditions = "mf.superseded_by IS NULL";
  int next = 2;
  if (project) conditions += " AND mf.project = ?" + std::to_string(next++);
  if (category) conditions += " AND mf.category = ?" + std::to_string(next++);
  static const std::string columns = sqlite::column_list(records::row_names<FactSearchHit>(), "mf.");
  auto statement = store.conn().prepare(
      "SELECT " + columns + ", fts.rank" +
      "\n             FROM memory_facts_fts fts\n"
      "             JOIN memory_facts mf ON mf.rowid = fts.rowid\n"
      "             WHERE memory_facts_fts MATCH ?1 AND " +
      conditions + "\n             ORDER BY fts.rank\n             LIMIT ?" + std::to_string(next));
  if (!statement) return std::unexpected(statement.error());

  int index = 1;
  if (auto bound = statement->bind(index++, fact_match_query(trimmed)); !bound) return std::unexpected(bound.error());
  if (project) {
    if (auto bound = statement->bind(index++, *project); !bound) return std::unexpected(bound.error());
  }
  if (category) {
    if (auto bound = statement->bind(index++, *category); !bound) return std::unexpected(bound.error());
  }
  if (auto bound = statement->bind(index, limit); !bound) return std::unexpected(bound.error());

  return sqlite::collect_records<FactSearchHit>(*statement);
}

}  // namespace kestrune::knowledge
