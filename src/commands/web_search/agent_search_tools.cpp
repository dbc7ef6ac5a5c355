#include "commands/web_search/agent_search_tools.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "commands/chat/search_query.h"
#include "commands/web_search/brave_client.h"
#include "commands/web_search/web_search_endpoints.h"
#include "shell/app_handle.h"
#include "state/accessors.h"
#include "state/app_state.h"
#include "tools/tool_arguments.h"
#include "trellion/sdk/request.h"
#include "trellion/sdk/search.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace args = tools::args;

constexpr std::string_view kNoBraveKey = "Error: No Brave Search API key configured (BRAVE_SEARCH_API_KEY)";

std::optional<std::string> slot_value(const runtime::TextSlot& slot) { return slot ? slot->get() : std::nullopt; }

SearchServices search_services(const tools::ExecutorContext& context) {
  SearchServices services;
  services.brave_base = web_search::endpoints().brave;
  const auto state = context.app ? context.app->state<state::AppState>() : nullptr;
  if (!state) return services;
  if (auto client = state::active_trellion_client(*state)) {
    auto shared = std::make_shared<::trellion::sdk::TrellionClient>(std::move(*client));
    services.maker_search = [shared](const std::string& query,
                                     std::uint64_t count) -> std::expected<std::vector<agent::WebSearchResult>, std::string> {
      ::trellion::sdk::WebSearchRequest request;
      request.query = query;
      request.count = static_cast<std::int32_t>(std::min<std::uint64_t>(count, INT32_MAX));
      auto reply = ::trellion::sdk::search_web(*shared, request);
      if (!reply) return std::unexpected(reply.error().text());
      return agent::to_web_search_results(reply->web);
    };
    services.maker_answer =
        [shared](const std::string& query) -> std::expected<std::optional<std::string>, std::string> {
      ::trellion::sdk::SearchAnswerRequest request;
      request.messages.push_back({"user", query});
      auto reply = ::trellion::sdk::search_answer(*shared, request);
      if (!reply) return std::unexpected(reply.error().text());
      return ::trellion::sdk::first_answer(*reply);
    };
  }
  services.brave_key = slot_value(state->brave_search_api_key);
  return services;
}

}  // namespace

std::string brave_search_tool(const nlohmann::json& arguments, const SearchServices& services) {
  // The year a model tends to add would narrow the search.
  const auto query = commands::chat::normalize_whitespace(args::text(arguments, "query"));
  const auto count = args::count(arguments, "count", 5);
  if (services.maker_search) {
    auto results = services.maker_search(query, count);
    if (!results) return "Search error: " + results.error();
    return agent::format_search_results(*results);
  }
  if (!services.brave_key) return std::string(kNoBraveKey);
  auto results = web_search::brave_search_web(services.brave_base, *services.brave_key, query, count);
  if (!results) return "Brave search error: " + results.error();
  return agent::format_search_results(*results);
}

std::string brave_answer_tool(const nlohmann::json& arguments, const SearchServices& services) {
  const auto query = commands::chat::normalize_whitespace(args::text(arguments, "query"));
  if (services.maker_answer) {
    auto answer = services.maker_answer(query);
    if (!answer) return "Answer error: " + answer.error();
    if (!*answer || (*answer)->empty()) return "No answer available for this query.";
    return **answer;
  }
  if (!services.brave_key) return std::string(kNoBraveKey);
  auto answer = web_search::brave_answer_request(services.brave_base, *services.brave_key, query);
  if (!answer) return "Brave answer error: " + answer.error();
  if (answer->empty()) return "No answer available for this query.";
  return *answer;
}

std::string brave_search_branch(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  return brave_search_tool(arguments, search_services(context));
}

std::string brave_answer_branch(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  return brave_answer_tool(arguments, search_services(context));
}

}  // namespace kestrune::commands::agent::executor_tools
