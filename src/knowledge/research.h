#pragma once
// Research reports written by the application's own research runs, with full-text search.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "knowledge/store.h"
#include "records/declare.h"

namespace kestrune::knowledge {

struct ResearchReport {
  std::string id;
  std::string query;
  std::optional<std::string> goal;
  std::string depth;
  std::string status;
  std::string content;
  std::vector<std::string> citations;
  std::int64_t sources_count = 0;
  std::string model;
  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
  std::int64_t iterations = 0;
  double total_cost = 0.0;
  std::optional<std::string> error;
  std::string created_at;
  std::string updated_at;
};

// Also the row of research_reports, whose citations are JSON text (unreadable text reads as none).
inline auto describe(records::For<ResearchReport> r) {
  return r.record("ResearchReport", r.required("id", &ResearchReport::id), r.required("query", &ResearchReport::query),
                  r.optional("goal", &ResearchReport::goal), r.required("depth", &ResearchReport::depth),
                  r.required("status", &ResearchReport::status), r.required("content", &ResearchReport::content),
                  r.required("citations", &ResearchReport::citations).stored_as_json_text(),
                  r.required("sources_count", &ResearchReport::sources_count),
                  r.required("model", &ResearchReport::model),
                  r.required("input_tokens", &ResearchReport::input_tokens),
                  r.required("output_tokens", &ResearchReport::output_tokens),
                  r.required("iterations", &ResearchReport::iterations),
                  r.required("total_cost", &ResearchReport::total_cost), r.optional("error", &ResearchReport::error),
                  r.required("created_at", &ResearchReport::created_at),
                  r.required("updated_at", &ResearchReport::updated_at));
}

// A JSON array of strings, or an empty list for anything else.
std::vector<std::string> decode_report_citations(std::string_view text);

// No row is the error "Query returned no rows".
sqlite::Result<ResearchReport> research_get_report(KnowledgeStore& store, const std::string& id);
// Newest first by created_at.
sqlite::Result<std::vector<ResearchReport>> research_list_reports(KnowledgeStore& store, std::int64_t limit,
                                                                  std::int64_t offset);
// Best match first; a text with no words finds nothing.
sqlite::Result<std::vector<ResearchReport>> research_search_reports(KnowledgeStore& store, std::string_view text,
                                                                    std::int64_t limit);

}  // namespace kestrune::knowledge
