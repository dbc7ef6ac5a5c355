#include "commands/web_search/grounded_search.h"

#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_record.h"
#include "commands/usage/usage_store.h"
#include "commands/web_search/grounding_client.h"
#include "commands/web_search/web_search_endpoints.h"
#include "shell/app_handle.h"
#include "state/accessors.h"
#include "trellion/sdk/search.h"

namespace kestrune::commands::web_search {
namespace {

namespace sdk = ::trellion::sdk;

void record_search_usage(const std::string& model, std::uint64_t input_tokens, std::uint64_t output_tokens) {
  auto record = usage::UsageRecord::create();
  record.model = model;
  record.source = "search";
  record.input_tokens = input_tokens;
  record.output_tokens = output_tokens;
  record.web_searches = 1;
  usage::record_usage_event("", usage::priced(record));
}

std::expected<GroundedSearchResult, std::string> managed_road(const GroundedSearchArgs& args,
                                                              const sdk::TrellionClient& client) {
  sdk::SearchAnswerRequest request;
  request.messages.push_back({"user", grounded_prompt(args.query, args.context)});
  request.model = std::string(kGroundingModel);
  auto reply = sdk::search_answer(client, request);
  if (!reply) return std::unexpected("Trellion AI search error: " + reply.error().text());
  GroundedSearchResult result;
  result.answer = sdk::first_answer(*reply).value_or("");
  for (const auto& citation : reply->citations) result.citations.push_back({citation.title, citation.url, citation.snippet});
  result.web_search_queries = {args.query};
  // The service reports no token counts: a quarter of the bytes stands in.
  result.input_tokens = (args.query.size() + (args.context ? args.context->size() : 0)) / 4;
  result.output_tokens = result.answer.size() / 4;
  record_search_usage(reply->model, result.input_tokens, result.output_tokens);
  return result;
}

std::optional<std::string> slot_value(const runtime::TextSlot& slot) { return slot ? slot->get() : std::nullopt; }

}  // namespace

std::expected<GroundedSearchResult, std::string> google_grounded_search(const GroundedSearchArgs& args,
                                                                        const state::AppState& state) {
  if (const auto client = state::active_trellion_client(state)) return managed_road(args, *client);
  const auto key = slot_value(state.gemini_api_key);
  if (!key) return std::unexpected(std::string(kNoGeminiKey));
  auto result = gemini_grounded_search(endpoints().gemini, *key, args.query, args.context);
  if (!result) return result;
  record_search_usage(std::string(kGroundingModel), result->input_tokens, result->output_tokens);
  return result;
}

std::string grounded_tool_text(const GroundedSearchResult& result) {
  std::string text = result.answer;
  if (!result.citations.empty()) {
    text += "\n\n--- Sources ---\n";
    for (std::size_t i = 0; i < result.citations.size(); ++i) {
      const auto& citation = result.citations[i];
      text += std::to_string(i + 1) + ". [" + citation.title + "](" + citation.url + ")\n";
    }
  }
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
  if (!query || query->empty()) return "Error: query is required for google_search";
  const auto context = text_of("context");
  const auto key = state ? slot_value(state->tai_api_key) : std::nullopt;
  if (!key) return "Error: Trellion AI key (" + std::string(kMakerKeyPrefix) + ") required for Google Search Grounding";
  auto result = grounding_agent_tool(*key, endpoints().maker, *query, context);
  if (!result) return "Error: " + result.error();
  return grounded_tool_text(*result);
}

bool register_google_search_tool(agent::tools::ToolRouter& router) {
  return router.register_dedicated(
      "google_search",
      [](std::string_view, const nlohmann::json& arguments, const agent::tools::ToolCallContext& context) {
        const auto state = context.app ? context.app->state<state::AppState>() : nullptr;
        return google_search_tool(arguments, state.get());
      });
}

}  // namespace kestrune::commands::web_search
