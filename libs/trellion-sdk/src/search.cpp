/*
 * Sends web searches and answer requests through the retrying helper, strips the reply metadata,
 * and offers a shortcut to the text of an answer.
 */
#include "trellion/sdk/search.h"

namespace trellion::sdk {

std::expected<WebSearchResponse, Error> search_web(const TrellionClient& client, const WebSearchRequest& request) {
  return without_meta(post_with_retry<WebSearchResponse>(client, "/tai/v1/search/web", request));
}

std::expected<SearchAnswerResponse, Error> search_answer(const TrellionClient& client,
                                                         const SearchAnswerRequest& request) {
  return without_meta(post_with_retry<SearchAnswerResponse>(client, "/tai/v1/search/answer", request));
}

std::optional<std::string> first_answer(const SearchAnswerResponse& response) {
  // Without choices there is no answer; otherwise only the first choice is used and any others are
  // ignored.
  if (response.choices.empty()) return std::nullopt;
  return response.choices.front().message.content;
}

}  // namespace trellion::sdk
