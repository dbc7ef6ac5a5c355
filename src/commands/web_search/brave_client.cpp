#include "commands/web_search/brave_client.h"

#include <algorithm>
#include <chrono>
#include <future>

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "net/http_reason.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::web_search {
namespace {

constexpr std::chrono::seconds kWebSearchTimeout{15};
constexpr std::chrono::seconds kAnswersTimeout{30};

bool success(int status) { return status >= 200 && status <= 299; }

}  // namespace

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string status_text(int status) {
  const auto phrase = net::reason_phrase(status);
  return std::to_string(status) + " " + std::string(phrase.value_or("<unknown status code>"));
}

std::expected<std::vector<WebSearchResult>, std::string> brave_search_web(std::string_view base, std::string_view key,
                                                                          std::string_view query, std::uint64_t count,
                                                                          const net::HttpClient* shared) {
  const net::HttpClient client = shared ? *shared : net::HttpClient();
  net::Request request;
  request.url = std::string(base) + "/res/v1/web/search?q=" + form_encode(query) +
                "&count=" + std::to_string(std::min(count, kMaxBraveResults)) +
                "&extra_snippets=true&text_decorations=false";
  request.headers = {{"X-Subscription-Token", std::string(key)}, {"Accept", "application/json"}};
  request.timeout = kWebSearchTimeout;
  auto response = client.open(std::move(request));
  if (!response) return std::unexpected("Web Search request failed: " + response.error().message);
  // The body after the status: a refusal's unreadable body is empty, an answer's is a read failure.
  auto body = response->read_all();
  if (!success(response->status())) {
    return std::unexpected("Web Search API error " + status_text(response->status()) + ": " + body.value_or(""));
  }
  if (!body) return std::unexpected("Web Search parse failed: " + body.error().message);
  auto decoded = records::from_text<WebSearchApiResponse>(*body);
  if (!decoded) return std::unexpected("Web Search parse failed: " + decoded.error());
  if (!decoded->web || !decoded->web->results) return std::vector<WebSearchResult>{};
  return std::move(*decoded->web->results);
}

std::expected<std::string, std::string> brave_answer_request(std::string_view base, std::string_view key,
                                                             std::string_view query,
                                                             const net::HttpClient* shared) {
  const net::HttpClient client = shared ? *shared : net::HttpClient();
  nlohmann::ordered_json body;
  body["messages"] = nlohmann::ordered_json::array({{{"content", query}, {"role", "user"}}});
  body["model"] = "brave";
  body["stream"] = false;
  auto request = net::json_request("POST", std::string(base) + "/res/v1/chat/completions", body.dump());
  request.headers.push_back({"X-Subscription-Token", std::string(key)});
  request.timeout = kAnswersTimeout;
  auto response = client.open(std::move(request));
  if (!response) return std::unexpected("Answers API request failed: " + response.error().message);
  auto answer = response->read_all();
  if (!success(response->status())) {
    return std::unexpected("Answers API error " + status_text(response->status()) + ": " + answer.value_or(""));
  }
  if (!answer) return std::unexpected("Answers API parse failed: " + answer.error().message);
  auto decoded = records::from_text<AnswersApiResponse>(*answer);
  if (!decoded) return std::unexpected("Answers API parse failed: " + decoded.error());
  if (!decoded->choices || decoded->choices->empty()) return std::string();
  const auto& first = decoded->choices->front();
  if (!first.message || !first.message->content) return std::string();
  return *first.message->content;
}

BraveCombinedResult combine_search_outcomes(const std::expected<std::string, std::string>& answer,
                                            const std::expected<std::vector<WebSearchResult>, std::string>& results) {
  BraveCombinedResult combined;
  std::vector<std::string> failures;
  if (!answer) failures.push_back(answer.error());
  else if (!answer->empty()) combined.answer = *answer;
  if (!results) failures.push_back(results.error());
  else combined.results = *results;
  if (!combined.answer && combined.results.empty() && !failures.empty()) {
    std::string joined;
    for (const auto& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
    combined.error = std::move(joined);
  }
  return combined;
}

BraveCombinedResult brave_search_with_answer(std::string_view base, std::string_view key, std::string_view query) {
  auto answering = runtime::spawn_with_result(
      [base = std::string(base), key = std::string(key), query = std::string(query)] {
        return brave_answer_request(base, key, query);
      });
  auto results = brave_search_web(base, key, query, 8);
  const auto answer = answering.get();
  return combine_search_outcomes(answer, results);
}

}  // namespace kestrune::commands::web_search
