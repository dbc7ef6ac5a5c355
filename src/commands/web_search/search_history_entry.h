#pragma once
// One saved search answer: a line of the history index and the record the history commands
// answer.

#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::web_search {

struct SearchHistoryEntry {
  std::string id;
  std::string query;
  std::string mode;  // "web", "x", "both" or any other text, kept as given
  std::string content;
  std::vector<std::string> citations;
  std::string model;
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
  std::string timestamp;
};
inline auto describe(records::For<SearchHistoryEntry> r) {
  using E = SearchHistoryEntry;
  return r.record("SearchHistoryEntry", r.required("id", &E::id), r.required("query", &E::query),
                  r.required("mode", &E::mode), r.required("content", &E::content),
                  r.required("citations", &E::citations), r.required("model", &E::model),
                  r.required("inputTokens", &E::input_tokens), r.required("outputTokens", &E::output_tokens),
                  r.required("timestamp", &E::timestamp));
}

}  // namespace kestrune::commands::web_search
