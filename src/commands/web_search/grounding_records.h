#pragma once
// A Gemini answer grounded in Google Search, with the web sources it rests on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::web_search {

struct GroundedCitation {
  std::string title;
  std::string url;
  std::optional<std::string> snippet;  // only the maker's road fills it
};
inline auto describe(records::For<GroundedCitation> r) {
  return r.record("GroundedCitation", r.required("title", &GroundedCitation::title),
                  r.required("url", &GroundedCitation::url), r.omitted("snippet", &GroundedCitation::snippet));
}
// The citation record of the grounded search reply, under the name the missions area uses.
using GroundingCitation = GroundedCitation;

struct GroundedSearchResult {
  std::string answer;
  std::vector<GroundedCitation> citations;
  std::vector<std::string> web_search_queries;
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
};
inline auto describe(records::For<GroundedSearchResult> r) {
  using R = GroundedSearchResult;
  return r.record("GroundedSearchResult", r.required("answer", &R::answer), r.required("citations", &R::citations),
                  r.required("webSearchQueries", &R::web_search_queries),
                  r.required("inputTokens", &R::input_tokens), r.required("outputTokens", &R::output_tokens));
}

}  // namespace kestrune::commands::web_search
