#pragma once
// Brave Search with the user's own subscription key: ranked web results, a short answer, or both
// at once. Each request builds its own HTTP client and is made once; nothing is retried, logged
// or kept. The key is sent as given (an empty key included): callers report a missing one.
// A refusal, and a 2xx that is Brave's error object, fail with what Brave said of it, the key
// shown as "***"; the raw body never reaches an error text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/web_search/brave_records.h"

namespace kestrune::net {
class HttpClient;
}

namespace kestrune::commands::web_search {

// At most this many web results are asked for.
inline constexpr std::uint64_t kMaxBraveResults = 20;

// GET {base}/res/v1/web/search; `base` is Brave's origin (endpoints().brave). `client`, when
// given, is a run's client whose kept connections the request reuses.
std::expected<std::vector<WebSearchResult>, std::string> brave_search_web(std::string_view base, std::string_view key,
                                                                          std::string_view query, std::uint64_t count,
                                                                          const net::HttpClient* client = nullptr);

// POST {base}/res/v1/chat/completions with the model "brave": the first choice's text, empty when
// Brave gives none.
std::expected<std::string, std::string> brave_answer_request(std::string_view base, std::string_view key,
                                                             std::string_view query,
                                                             const net::HttpClient* client = nullptr);

// The answer and eight web results, both requests in flight together. Never fails: failures
// (answer first, then search, joined by "; ") are kept only when there is neither.
BraveCombinedResult brave_search_with_answer(std::string_view base, std::string_view key, std::string_view query);

// The same rule over two finished outcomes, for the maker's road as well.
BraveCombinedResult combine_search_outcomes(const std::expected<std::string, std::string>& answer,
                                            const std::expected<std::vector<WebSearchResult>, std::string>& results);

// "q=..." style form encoding (spaces as "+", everything but letters, digits and "*-._" escaped).
std::string form_encode(std::string_view text);

// "429 Too Many Requests"; a code without a standard phrase ends in "<unknown status code>".
std::string status_text(int status);

}  // namespace kestrune::commands::web_search
