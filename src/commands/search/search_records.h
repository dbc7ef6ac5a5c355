/*
 * Ties the search command's two structs to the field names used on the wire. Each describe
 * overload is chosen by its records::For tag and pairs a camelCase name with a pointer to member,
 * so the pairing does not depend on the order of the members, while changing a string changes what
 * the page must send or read. A request needs only its query; an answer declares every field as
 * required.
 */
#pragma once
// The AI search command's request and answer as the page sends and receives them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::search {

struct SearchRequest {
  std::string query;
  // From here on each field is optional, which keeps "not given" apart from an empty string, a
  // zero or an empty list.
  std::optional<std::string> model;
  std::optional<std::uint32_t> max_tokens;
  std::optional<std::string> mode;
  std::optional<std::vector<std::string>> allowed_domains;
  std::optional<std::vector<std::string>> excluded_domains;
  std::optional<std::vector<std::string>> x_handles;
  std::optional<std::vector<std::string>> x_excluded_handles;
  std::optional<std::string> previous_response_id;
};
inline auto describe(records::For<SearchRequest> r) {
  using R = SearchRequest;
  return r.record("SearchRequest", r.required("query", &R::query), r.defaulted("mode", &R::mode),
                  r.defaulted("model", &R::model), r.defaulted("maxTokens", &R::max_tokens),
                  r.defaulted("previousResponseId", &R::previous_response_id),
                  r.defaulted("allowedDomains", &R::allowed_domains), r.defaulted("excludedDomains", &R::excluded_domains),
                  r.defaulted("xHandles", &R::x_handles), r.defaulted("xExcludedHandles", &R::x_excluded_handles));
}

struct AiSearchResponse {
  std::string content;
  std::vector<std::string> citations;
  // The counters start at zero, so an answer built without setting them holds a number and not an
  // indeterminate value.
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
  std::string model;
  std::string response_id;
  std::uint32_t reasoning_tokens = 0;
  std::uint32_t cached_tokens = 0;
};
inline auto describe(records::For<AiSearchResponse> r) {
  using R = AiSearchResponse;
  return r.record("AiSearchResponse", r.required("content", &R::content), r.required("citations", &R::citations),
                  r.required("inputTokens", &R::input_tokens), r.required("outputTokens", &R::output_tokens),
                  r.required("model", &R::model), r.required("responseId", &R::response_id),
                  r.required("reasoningTokens", &R::reasoning_tokens), r.required("cachedTokens", &R::cached_tokens));
}

}  // namespace kestrune::commands::search
