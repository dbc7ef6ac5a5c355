/*
 * Answers a tool call with a grounded search as one text: google_search_routed finds the program
 * state, google_search_tool checks query and key and makes the request, and grounded_tool_text
 * lays out the answer with its sources and queries. Reported failures come back as text starting
 * with "Error: ".
 */
#include "commands/web_search/google_search_tool.h"

#include "commands/web_search/grounding_client.h"
#include "commands/web_search/web_search_endpoints.h"
#include "shell/app_handle.h"

namespace kestrune::commands::web_search {
namespace {

std::optional<std::string> slot_value(const runtime::TextSlot& slot) { return slot ? slot->get() : std::nullopt; }

}  // namespace

std::string grounded_tool_text(const GroundedSearchResult& result) {
  std::string text = result.answer;
  if (!result.citations.empty()) {
    text += "\n\n--- Sources ---\n";
    for (std::size_t i = 0; i < result.citations.size(); ++i) {
      const auto& citation = result.citations[i];
      text += std::to_string(i + 1) + ". [" + citation.title + "](" + citation.url + ")\n";
    }
  }
  // After sources the leading newline leaves a blank line, since each source line already ends in
  // one. Two queries give "(Searched: a, b)".
  if (!result.web_search_queries.empty()) {
    text += "\n(Searched: ";
    for (std::size_t i = 0; i < result.web_search_queries.size(); ++i)
      text += (i ? ", " : "") + result.web_search_queries[i];
    text += ")";
  }
  return text;
}

std::string google_search_tool(const nlohmann::json& arguments, const state::AppState* state) {
  const auto text_of = [&](const char* key) -> std::optional<std::string> {
    if (!arguments.is_object()) return std::nullopt;
    const auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const auto query = text_of("query");
  // The query is checked first, so a call lacking both query and key reports the query.
  if (!query || query->empty()) return "Error: query is required for google_search";
  const auto context = text_of("context");
  const auto key = state ? slot_value(state->tai_api_key) : std::nullopt;
  if (!key) return "Error: Trellion AI key (" + std::string(kMakerKeyPrefix) + ") required for Google Search Grounding";
  auto result = grounding_agent_tool(*key, endpoints().maker, *query, context);
  if (!result) return "Error: " + result.error();
  return grounded_tool_text(*result);
}

std::string google_search_routed(const nlohmann::json& arguments, const agent::tools::ToolCallContext& context) {
  // A missing app gives a null state, which google_search_tool reports as a missing key. The local
  // keeps its hold on the state while the raw pointer is in use.
  const auto state = context.app ? context.app->state<state::AppState>() : nullptr;
  return google_search_tool(arguments, state.get());
}

}  // namespace kestrune::commands::web_search
