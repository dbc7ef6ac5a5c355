/*
 * Pairs plain request and reply structs with describe overloads that tie the wire name of each
 * member to a pointer to it, so the records layer can encode and decode them without code per
 * type. A web search goes out as one request and comes back as five lists of differently shaped
 * hits. A search answer takes a list of messages and returns choices plus citations. Both calls
 * give back the reply or an Error, and first_answer then picks the text out of an answer reply.
 */
#pragma once
// Web search and search answers on the service.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "trellion/sdk/call.h"

namespace trellion::sdk {

// The query alone is required. The other members start unset, which keeps "no preference" apart
// from a real value: an offset of 0 is something the caller asked for, an empty optional is not.
struct WebSearchRequest {
  std::string query{};
  std::optional<std::int32_t> count{};
  std::optional<std::int32_t> offset{};
  std::optional<std::string> country{};
  std::optional<std::string> language{};
  std::optional<std::string> freshness{};
  std::optional<std::string> safesearch{};
};
// The parameter type selects the overload, so each record needs its own. The strings are the names
// on the wire: renaming a C++ member means changing the pointer alone, while changing a string
// changes what is exchanged with the service. A member added to the struct but not here takes no
// part in the exchange.
inline auto describe(records::For<WebSearchRequest> r) {
  using R = WebSearchRequest;
  return r.record("WebSearchRequest", r.required("query", &R::query), r.omitted("count", &R::count),
                  r.omitted("offset", &R::offset), r.omitted("country", &R::country),
                  r.omitted("language", &R::language), r.omitted("freshness", &R::freshness),
                  r.omitted("safesearch", &R::safesearch));
}

// A hit must carry a title and a url. The description falls back on an empty string, so test it
// with empty(), whereas age and favicon are tested with has_value().
struct WebResult {
  std::string title{};
  std::string url{};
  std::string description{};
  std::optional<std::string> age{};
  std::optional<std::string> favicon{};
};
inline auto describe(records::For<WebResult> r) {
  return r.record("WebResult", r.required("title", &WebResult::title), r.required("url", &WebResult::url),
                  r.defaulted("description", &WebResult::description), r.optional("age", &WebResult::age),
                  r.optional("favicon", &WebResult::favicon));
}

// Shaped like WebResult except that source takes the place of favicon. The two types are unrelated
// in C++, so code that handles both needs a template or two overloads.
struct NewsResult {
  std::string title{};
  std::string url{};
  std::string description{};
  std::optional<std::string> age{};
  std::optional<std::string> source{};
};
inline auto describe(records::For<NewsResult> r) {
  return r.record("NewsResult", r.required("title", &NewsResult::title), r.required("url", &NewsResult::url),
                  r.defaulted("description", &NewsResult::description), r.optional("age", &NewsResult::age),
                  r.optional("source", &NewsResult::source));
}

// The age is text here as in the other hits, so it cannot be compared or sorted as a number
// without parsing it first.
struct VideoResult {
  std::string title{};
  std::string url{};
  std::string description{};
  std::optional<std::string> thumbnail{};
  std::optional<std::string> age{};
};
inline auto describe(records::For<VideoResult> r) {
  return r.record("VideoResult", r.required("title", &VideoResult::title), r.required("url", &VideoResult::url),
                  r.defaulted("description", &VideoResult::description),
                  r.optional("thumbnail", &VideoResult::thumbnail), r.optional("age", &VideoResult::age));
}

// A change to the members shared with the web, news and video hits has to be repeated in each
// struct and its describe, since there is no common base.
struct Discussion {
  std::string title{};
  std::string url{};
  std::string description{};
  std::optional<std::string> age{};
  std::optional<std::string> forum{};
};
inline auto describe(records::For<Discussion> r) {
  return r.record("Discussion", r.required("title", &Discussion::title), r.required("url", &Discussion::url),
                  r.defaulted("description", &Discussion::description), r.optional("age", &Discussion::age),
                  r.optional("forum", &Discussion::forum));
}

// Unlike the hits of the other lists, this one may come without a url, so check it before building
// a link.
struct Infobox {
  std::string title{};
  std::string description{};
  std::optional<std::string> url{};
};
inline auto describe(records::For<Infobox> r) {
  return r.record("Infobox", r.required("title", &Infobox::title), r.defaulted("description", &Infobox::description),
                  r.optional("url", &Infobox::url));
}

// Only the echoed query is required. The five lists start empty and are declared as defaulted, so
// a search with web hits alone leaves the other four at size 0 and callers can loop over them
// without a check.
struct WebSearchResponse {
  std::string query{};
  std::vector<WebResult> web{};
  std::vector<NewsResult> news{};
  std::vector<VideoResult> videos{};
  std::vector<Infobox> infobox{};
  std::vector<Discussion> discussions{};
};
inline auto describe(records::For<WebSearchResponse> r) {
  using R = WebSearchResponse;
  return r.record("WebSearchResponse", r.required("query", &R::query), r.defaulted("web", &R::web),
                  r.defaulted("news", &R::news), r.defaulted("videos", &R::videos),
                  r.defaulted("infobox", &R::infobox), r.defaulted("discussions", &R::discussions));
}

// Used in both directions, as an entry of the request and as the message inside a choice, so a
// member made required here binds what is sent as well as what is received.
struct SearchAnswerMessage {
  std::string role{};
  std::string content{};
};
inline auto describe(records::For<SearchAnswerMessage> r) {
  return r.record("SearchAnswerMessage", r.required("role", &SearchAnswerMessage::role),
                  r.required("content", &SearchAnswerMessage::content));
}

// Being required, messages belongs to the record even when the vector is empty; nothing in the
// type demands at least one entry.
struct SearchAnswerRequest {
  std::vector<SearchAnswerMessage> messages{};
  std::optional<std::string> model{};
};
inline auto describe(records::For<SearchAnswerRequest> r) {
  return r.record("SearchAnswerRequest", r.required("messages", &SearchAnswerRequest::messages),
                  r.omitted("model", &SearchAnswerRequest::model));
}

// The index is a number the service sends, separate from the position in the choices vector. The
// finish reason is optional, so its absence has to be handled apart from an empty text.
struct SearchAnswerChoice {
  std::int32_t index = 0;
  SearchAnswerMessage message{};
  std::optional<std::string> finish_reason{};
};
inline auto describe(records::For<SearchAnswerChoice> r) {
  return r.record("SearchAnswerChoice", r.required("index", &SearchAnswerChoice::index),
                  r.required("message", &SearchAnswerChoice::message),
                  r.optional("finish_reason", &SearchAnswerChoice::finish_reason));
}

// The url is the one member a citation must have. The title may be empty, so code that shows it
// needs something to fall back on, such as the url.
struct SearchAnswerCitation {
  std::string url{};
  std::string title{};
  std::optional<std::string> snippet{};
};
inline auto describe(records::For<SearchAnswerCitation> r) {
  return r.record("SearchAnswerCitation", r.required("url", &SearchAnswerCitation::url),
                  r.defaulted("title", &SearchAnswerCitation::title),
                  r.optional("snippet", &SearchAnswerCitation::snippet));
}

// The choices member is required but the vector may still hold no entry, which is why first_answer
// returns an optional. An empty model or id can be the initial value rather than something the
// service sent.
struct SearchAnswerResponse {
  std::vector<SearchAnswerChoice> choices{};
  std::string model{};
  std::string id{};
  std::vector<SearchAnswerCitation> citations{};
};
inline auto describe(records::For<SearchAnswerResponse> r) {
  return r.record("SearchAnswerResponse", r.required("choices", &SearchAnswerResponse::choices),
                  r.defaulted("model", &SearchAnswerResponse::model), r.defaulted("id", &SearchAnswerResponse::id),
                  r.defaulted("citations", &SearchAnswerResponse::citations));
}

// POST /tai/v1/search/web, retrying; the reply alone.
std::expected<WebSearchResponse, Error> search_web(const TrellionClient& client, const WebSearchRequest& request);
// POST /tai/v1/search/answer, retrying; the reply alone.
std::expected<SearchAnswerResponse, Error> search_answer(const TrellionClient& client,
                                                         const SearchAnswerRequest& request);

// The answer every caller reads: the content of the first choice, if there is one.
std::optional<std::string> first_answer(const SearchAnswerResponse& response);

}  // namespace trellion::sdk
