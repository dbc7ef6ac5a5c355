/*
 * Turns a chat model's tool call into a search and the outcome into text. The query is read from
 * the JSON arguments, its whitespace normalized, and sent through the Trellion client when one is
 * active, else to Brave with the stored key. Provider errors are not returned as an error value,
 * and a log entry is written before the text goes back. install_chat_search_tools binds both
 * functions to the chat's tool names.
 */
#include "commands/web_search/chat_search_tools.h"

#include <future>

#include "tools/fallbacks.h"
#include "commands/chat/chat_tool_executor.h"
#include "commands/chat/search_query.h"
#include "commands/tool_log/tool_log_writer.h"
#include "commands/web_search/brave_client.h"
#include "commands/web_search/brave_commands.h"
#include "commands/web_search/web_search_endpoints.h"
#include "runtime/task_pool.h"
#include "state/accessors.h"
#include "trellion/sdk/search.h"

namespace kestrune::commands::web_search {
namespace {

namespace sdk = ::trellion::sdk;

// chat_brave_answer recognizes a failure by this lead, so it has to stay equal to the start of the
// error text built there.
constexpr std::string_view kSearchErrorLead = "Search error:";

// Arguments that are no object, a missing member and a member of another type all read as an empty
// string, which is then passed on like any other query.
std::string text_argument(const nlohmann::json& arguments, const char* key) {
  if (!arguments.is_object()) return {};
  const auto found = arguments.find(key);
  return found != arguments.end() && found->is_string() ? found->get<std::string>() : std::string();
}

sdk::SearchAnswerRequest answer_request(const std::string& query) {
  sdk::SearchAnswerRequest request;
  request.messages.push_back({"user", query});
  return request;
}

// The common form of both roads, so that chat_brave_search renders and logs them alike. A set
// `error` is what marks the call as failed.
struct Outcome {
  std::vector<agent::support::SearchSource> sources;
  std::optional<std::string> answer;
  std::optional<std::string> error;
};

// The maker's road: a failure of either call leaves its part out.
Outcome through_service(const sdk::TrellionClient& client, const std::string& query) {
  // The task owns copies of the client and the request, so it does not lean on this function's
  // references.
  auto answering =
      runtime::spawn_with_result([client, request = answer_request(query)] { return sdk::search_answer(client, request); });
  sdk::WebSearchRequest web;
  web.query = query;
  web.count = 5;
  auto searched = sdk::search_web(client, web);
  auto answered = answering.get();
  Outcome outcome;
  if (answered) outcome.answer = sdk::first_answer(*answered);
  if (searched)
    for (const auto& result : searched->web) outcome.sources.push_back({result.title, result.url, result.description, {}});
  return outcome;
}

Outcome through_brave(const std::string& key, const std::string& query) {
  auto combined = brave_search_with_answer(endpoints().brave, key, query);
  Outcome outcome;
  // brave_search_with_answer sets `error` only when there is neither an answer nor a result, so a
  // single failed half goes unreported if the other gave something.
  outcome.answer = std::move(combined.answer);
  outcome.error = std::move(combined.error);
  for (auto& result : combined.results)
    outcome.sources.push_back({std::move(result.title), std::move(result.url), std::move(result.description), {}});
  return outcome;
}

}  // namespace

std::string chat_brave_search(const nlohmann::json& arguments, state::AppState& state, shell::AppHandle& app) {
  const auto query = chat::normalize_whitespace(text_argument(arguments, "query"));
  const auto key = state.brave_search_api_key ? state.brave_search_api_key->get() : std::nullopt;
  Outcome outcome;
  // The client is tried before the key is checked: with an active client a missing Brave key is no
  // error.
  if (const auto client = state::active_trellion_client(state)) {
    outcome = through_service(*client, query);
  } else if (!key) {
    outcome.error = std::string(kChatNoBraveKey);
  } else {
    outcome = through_brave(*key, query);
  }
  auto text = agent::support::brave_search_text(outcome.answer, outcome.sources, outcome.error);
  // The chat road does not time its searches; the duration is logged as 0.
  auto entry = brave_log_entry("brave_search", "chat", query, 0);
  entry.status = outcome.error ? "error" : "ok";
  entry.cost = outcome.error ? 0.0 : 2 * kBraveRequestCost;
  entry.output_summary = std::to_string(outcome.sources.size()) + " results";
  tool_log::log_tool_use(std::move(entry), app);
  return text;
}

std::string chat_brave_answer(const nlohmann::json& arguments, state::AppState& state, shell::AppHandle& app) {
  const auto query = chat::normalize_whitespace(text_argument(arguments, "query"));
  const auto key = state.brave_search_api_key ? state.brave_search_api_key->get() : std::nullopt;
  std::expected<std::string, std::string> answer;
  if (const auto client = state::active_trellion_client(state)) {
    auto reply = sdk::search_answer(*client, answer_request(query));
    if (reply) answer = sdk::first_answer(*reply).value_or("");
    else answer = std::unexpected(reply.error().text());
  } else if (!key) {
    answer = std::unexpected(std::string(kChatNoBraveKey));
  } else {
    answer = brave_answer_request(endpoints().brave, *key, query);
  }
  std::string text = answer ? *answer : "Search error: " + answer.error();
  const bool failed = text.starts_with(kSearchErrorLead);
  auto entry = brave_log_entry("brave_answer", "chat", query, 0);
  entry.status = failed ? "error" : "ok";
  entry.cost = failed ? 0.0 : kBraveRequestCost;
  // The log gets a shortened copy, the model the full text.
  entry.output_summary = tool_log::truncate_middle(text, 200);
  tool_log::log_tool_use(std::move(entry), app);
  return text;
}

void install_chat_search_tools() {
  using chat::ChatToolCall;
  // The adapters exist to fit the backend signature: they drop the ChatToolCall, which neither
  // search needs.
  chat::register_chat_tool_backend(
      chat::ChatToolRoute::Direct, "brave_search",
      [](const nlohmann::json& arguments, const ChatToolCall&, state::AppState& state, shell::AppHandle& app) {
        return chat_brave_search(arguments, state, app);
      });
  chat::register_chat_tool_backend(
      chat::ChatToolRoute::Direct, "brave_answer",
      [](const nlohmann::json& arguments, const ChatToolCall&, state::AppState& state, shell::AppHandle& app) {
        return chat_brave_answer(arguments, state, app);
      });
}

}  // namespace kestrune::commands::web_search
