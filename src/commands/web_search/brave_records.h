#pragma once
// What the Brave Search client reads back from Brave's web search and answers interfaces, and
// the combined record it answers for a search with an answer.

#include <optional>
#include <string>
#include <vector>

#include "tools/agent_conversions.h"
#include "records/records.h"

namespace kestrune::commands::web_search {

using agent::WebSearchResult;

struct WebResults {
  std::optional<std::vector<WebSearchResult>> results;
};
inline auto describe(records::For<WebResults> r) {
  return r.record("WebResults", r.optional("results", &WebResults::results));
}

struct WebSearchApiResponse {
  std::optional<WebResults> web;
};
inline auto describe(records::For<WebSearchApiResponse> r) {
  return r.record("WebSearchApiResponse", r.optional("web", &WebSearchApiResponse::web));
}

struct AnswerMessage {
  std::optional<std::string> content;
};
inline auto describe(records::For<AnswerMessage> r) {
  return r.record("AnswerMessage", r.optional("content", &AnswerMessage::content));
}

struct AnswerChoice {
  std::optional<AnswerMessage> message;
};
inline auto describe(records::For<AnswerChoice> r) {
  return r.record("AnswerChoice", r.optional("message", &AnswerChoice::message));
}

struct AnswersApiResponse {
  std::optional<std::vector<AnswerChoice>> choices;
};
inline auto describe(records::For<AnswersApiResponse> r) {
  return r.record("AnswersApiResponse", r.optional("choices", &AnswersApiResponse::choices));
}

// An answer and ranked results; `error` only when both are empty and something failed.
struct BraveCombinedResult {
  std::optional<std::string> answer;
  std::vector<WebSearchResult> results;
  std::optional<std::string> error;
};
inline auto describe(records::For<BraveCombinedResult> r) {
  using R = BraveCombinedResult;
  return r.record("BraveCombinedResult", r.optional("answer", &R::answer), r.required("results", &R::results),
                  r.omitted("error", &R::error));
}

}  // namespace kestrune::commands::web_search
