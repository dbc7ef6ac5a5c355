#pragma once
// Full-text search over memory facts, and the cleaning that turns a user's search text into a
// match expression: every word becomes a quoted phrase, so query syntax in the text has no effect.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "knowledge/store.h"
#include "records/declare.h"

namespace kestrune::knowledge {

struct FactSearchHit {
  std::string id;
  std::string category;
  std::string content;
  std::optional<std::string> project;
  std::optional<std::string> tags;
  double confidence = 0.0;
  std::string created_at;
  double rank = 0.0;
};

// Also the row of a search: the fact's own columns and the rank the search computes.
inline auto describe(records::For<FactSearchHit> r) {
  return r.record("FactSearchHit", r.required("id", &FactSearchHit::id),
                  r.required("category", &FactSearchHit::category), r.required("content", &FactSearchHit::content),
                  r.optional("project", &FactSearchHit::project), r.optional("tags", &FactSearchHit::tags),
                  r.required("confidence", &FactSearchHit::confidence),
                  r.required("created_at", &FactSearchHit::created_at),
                  r.required("rank", &FactSearchHit::rank).not_stored());
}

// Keeps letters, digits, "-" and "_" of each word, quotes each word and joins them with " AND ";
// "\"\"" when no word is left.
std::string fact_match_query(std::string_view text);

// Best match first. Empty without touching the database when memory is off or the text is blank.
sqlite::Result<std::vector<FactSearchHit>> knowledge_search_facts(KnowledgeStore& store, std::string_view text,
                                                                  const std::optional<std::string>& project,
                                                                  const std::optional<std::string>& category,
                                                                  std::int64_t limit);

// Removes double quotes from each word, quotes it, and joins the words with spaces.
std::string research_match_query(std::string_view text);

}  // namespace kestrune::knowledge
