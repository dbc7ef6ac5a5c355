/*
 * Talks to Brave over HTTP: builds a web search GET or a chat completion POST, sends it through
 * net::HttpClient and turns the reply into a value or an error text. Both request functions check
 * in the same order: transport failure, unreadable 2xx body, refusal, then decoding.
 * brave_search_with_answer runs the two side by side and hands their outcomes to
 * combine_search_outcomes. The functions share no mutable state; a caller's client is copied, not
 * changed.
 */
#include "commands/web_search/brave_client.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/http_reason.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "net/http_reason.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::web_search {
namespace {

constexpr std::chrono::seconds kWebSearchTimeout{15};
constexpr std::chrono::seconds kAnswersTimeout{30};

bool success(int status) { return status >= 200 && status <= 299; }

// Returns a pointer into `object`, valid only while that object lives. A missing member, a value
// that is not a string and an empty string all give null, so callers need no further type check.
const nlohmann::json* text_or_null(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && found->is_string() && !found->get_ref<const std::string&>().empty() ? &*found
                                                                                                      : nullptr;
}

// What Brave said of a failure: its error's "detail" (Brave's own member), else a "message" as
// other services write it (or a body of plain text), else the error's "code"; the key hidden.
// Empty when a JSON body says nothing: it may echo the key in any member, so it is never shown.
std::string brave_said(std::string_view body, std::string_view key) {
  // With exceptions off, a body that is not JSON gives a discarded value; is_object() is false for
  // it, so both error lookups below are skipped and only said_or_text can supply a text.
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  const auto error = parsed.is_object() ? parsed.find("error") : parsed.end();
  if (parsed.is_object() && error != parsed.end() && error->is_object()) {
    if (const auto* detail = text_or_null(*error, "detail")) return net::shown_said(detail->get<std::string>(), {key});
  }
  if (std::string said = net::said_or_text(body, {key}); !said.empty()) return said;
  if (parsed.is_object() && error != parsed.end() && error->is_object()) {
    if (const auto* code = text_or_null(*error, "code")) return net::shown_said(code->get<std::string>(), {key});
  }
  return {};
}

// A 2xx that is Brave's error object (`"type": "ErrorResponse"`, or an "error" member with
// something in it) rather than an answer.
bool is_error_answer(std::string_view body) {
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object()) return false;
  if (const auto* type = text_or_null(parsed, "type"); type && *type == "ErrorResponse") return true;
  const auto error = parsed.find("error");
  // {"error": {}}, {"error": ""} and {"error": null} still count as answers; {"error": "quota"}
  // and {"error": {"code": "x"}} count as failures.
  return error != parsed.end() && ((error->is_object() && !error->empty()) || text_or_null(parsed, "error"));
}

// "{label} {status}: {what Brave said}" for a refusal, and for a 2xx carrying an error object.
std::optional<std::string> refusal(std::string_view label, int status, std::string_view body, std::string_view key) {
  // Callers run this before decoding: the reply records have optional members, so an error object
  // could pass there as an answer with nothing in it. A status outside 200 to 299 is refused
  // whatever the body holds.
  if (success(status) && !is_error_answer(body)) return std::nullopt;
  return std::string(label) + " " + status_text(status) + ": " + brave_said(body, key);
}

}  // namespace

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Bytes are taken as unsigned, since a negative char would index kHex out of range. UTF-8 is
  // escaped byte by byte: "é" is C3 A9 and becomes "%C3%A9", while "a b&c" becomes "a+b%26c".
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
  // A count of 50 is sent as 20, while 0 goes out as 0.
  request.url = std::string(base) + "/res/v1/web/search?q=" + form_encode(query) +
                "&count=" + std::to_string(std::min(count, kMaxBraveResults)) +
                "&extra_snippets=true&text_decorations=false";
  request.headers = {{"X-Subscription-Token", std::string(key)}, {"Accept", "application/json"}};
  request.timeout = kWebSearchTimeout;
  auto response = client.open(std::move(request));
  if (!response) return std::unexpected("Web Search request failed: " + response.error().message);
  // The body after the status: a refusal's unreadable body is empty, an answer's is a read failure.
  auto body = response->read_all();
  if (success(response->status()) && !body) return std::unexpected("Web Search parse failed: " + body.error().message);
  const std::string text = body ? std::move(*body) : std::string();
  if (auto refused = refusal("Web Search API error", response->status(), text, key))
    return std::unexpected(std::move(*refused));
  auto decoded = records::from_text<WebSearchApiResponse>(text);
  if (!decoded) {
    return std::unexpected("Web Search parse failed: " + base::not_understood_text(response->status(), text));
  }
  // A reply without `web` or without `results` is a search that found nothing, not a failure.
  if (!decoded->web || !decoded->web->results) return std::vector<WebSearchResult>{};
  return std::move(*decoded->web->results);
}

std::expected<std::string, std::string> brave_answer_request(std::string_view base, std::string_view key,
                                                             std::string_view query,
                                                             const net::HttpClient* shared) {
  const net::HttpClient client = shared ? *shared : net::HttpClient();
  nlohmann::ordered_json body;
  // The braces make an array holding one object: nlohmann reads a list of pairs that each start
  // with a string as an object's members.
  body["messages"] = nlohmann::ordered_json::array({{{"content", query}, {"role", "user"}}});
  body["model"] = "brave";
  // The reply is read whole and decoded as one JSON document below, so it must not arrive as a
  // stream.
  body["stream"] = false;
  auto request = net::json_request("POST", std::string(base) + "/res/v1/chat/completions", body.dump());
  request.headers.push_back({"X-Subscription-Token", std::string(key)});
  request.timeout = kAnswersTimeout;
  auto response = client.open(std::move(request));
  if (!response) return std::unexpected("Answers API request failed: " + response.error().message);
  auto answer = response->read_all();
  if (success(response->status()) && !answer)
    return std::unexpected("Answers API parse failed: " + answer.error().message);
  const std::string text = answer ? std::move(*answer) : std::string();
  if (auto refused = refusal("Answers API error", response->status(), text, key))
    return std::unexpected(std::move(*refused));
  auto decoded = records::from_text<AnswersApiResponse>(text);
  if (!decoded) {
    return std::unexpected("Answers API parse failed: " + base::not_understood_text(response->status(), text));
  }
  // No choice, no message or no content yields an empty string as a success;
  // combine_search_outcomes then treats it as no answer, without counting a failure.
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
  // With a failed answer "A" and three results, "A" is dropped and the results stand. With "A" and
  // a failed search "S" the error is "A; S"; with "A" and an empty but successful search it is
  // just "A".
  if (!combined.answer && combined.results.empty() && !failures.empty()) {
    std::string joined;
    for (const auto& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
    combined.error = std::move(joined);
  }
  return combined;
}

BraveCombinedResult brave_search_with_answer(std::string_view base, std::string_view key, std::string_view query) {
  // The task gets its own copies of the strings, as views into the caller's buffers could dangle
  // if this frame were left before the task ends.
  auto answering = runtime::spawn_with_result(
      [base = std::string(base), key = std::string(key), query = std::string(query)] {
        return brave_answer_request(base, key, query);
      });
  // The search runs on the calling thread while the task fetches the answer; get() then blocks
  // until that is there, so the call lasts about as long as the slower of the two.
  auto results = brave_search_web(base, key, query, 8);
  const auto answer = answering.get();
  return combine_search_outcomes(answer, results);
}

}  // namespace kestrune::commands::web_search
