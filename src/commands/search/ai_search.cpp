/*
 * Answers a search query over one of two roads and records what it used. ai_search takes
 * managed_road when the state has an active client and direct_road otherwise. Both time the call,
 * copy the reply into an AiSearchResponse, then write a tool log entry and a usage record from
 * that answer, so it has to be filled before either is written. The entry builders share
 * base_entry and differ in provider, status and the counts they carry.
 */
#include "commands/search/ai_search.h"

#include <algorithm>

#include "commands/tool_log/tool_log_writer.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "state/accessors.h"
#include "tool_ai_search/ai_search.h"
#include "trellion/sdk/chat.h"

namespace kestrune::commands::search {
namespace {

namespace sdk = ::trellion::sdk;
namespace tas = ::tool_ai_search;
using Clock = std::chrono::steady_clock;

// Used on the managed road when the request names no model; the direct road hands the absent value
// to the toolkit instead.
constexpr std::string_view kDefaultManagedModel = "grok-4-1-fast-non-reasoning";

// Sets what the three outcomes have in common, including ts, which is read from the clock here.
// The query is shortened with a limit of 300, so a long one doesn't go into the log whole.
tool_log::ToolLogEntry base_entry(const SearchRequest& request, std::string provider, std::uint64_t duration_ms) {
  tool_log::ToolLogEntry entry;
  entry.ts = usage::now_iso8601();
  entry.tool = "ai_search";
  entry.source = "search_view";
  entry.provider = std::move(provider);
  entry.duration_ms = duration_ms;
  entry.input_summary = tool_log::truncate_middle(request.query, 300);
  return entry;
}

// The model, token counts and cost_ticks must be in the record before usage::priced receives it.
// The managed road passes the ticks reported with its reply, the direct road 0.
void record_search_usage(const AiSearchResponse& answer, std::int64_t cost_ticks) {
  usage::UsageRecord record = usage::UsageRecord::create();
  record.model = answer.model;
  record.source = "search";
  record.input_tokens = answer.input_tokens;
  record.output_tokens = answer.output_tokens;
  record.reasoning_tokens = answer.reasoning_tokens;
  record.cached_tokens = answer.cached_tokens;
  record.cost_ticks = cost_ticks;
  usage::record_usage_event("", usage::priced(record));
}

std::expected<AiSearchResponse, std::string> managed_road(const SearchRequest& request,
                                                          const sdk::TrellionClient& client, shell::AppHandle& app) {
  sdk::ServiceChatRequest body;
  body.model = request.model.value_or(std::string(kDefaultManagedModel));
  body.messages = {sdk::ServiceChatMessage::user(request.query)};
  if (request.max_tokens) {
    // The body's field is signed: a request for 3000000000 tokens is sent as 2147483647 instead of
    // turning negative. Without a limit in the request the field is left alone.
    body.max_tokens = static_cast<std::int32_t>(std::min<std::uint32_t>(*request.max_tokens, INT32_MAX));
  }
  body.provider_options = sdk::JsonObject{{"search", true}};
  const auto start = Clock::now();
  auto replied = sdk::chat(client, body);
  // Returns ahead of the logging below, so a failed managed call leaves neither a log entry nor a
  // usage record here.
  if (!replied) return std::unexpected("Trellion AI search error: " + replied.error().text());
  const auto duration = elapsed_ms(start, Clock::now());
  const sdk::ChatResponse& response = replied->reply;
  AiSearchResponse answer;
  answer.content = sdk::chat_response_text(response);
  for (const auto& citation : response.citations) answer.citations.push_back(citation.url);
  if (response.usage) {
    // The service's counts are signed. Without the max, a -1 would become 4294967295 in the cast
    // and go on into the log and the usage record.
    answer.input_tokens = static_cast<std::uint32_t>(std::max(response.usage->input_tokens, 0));
    answer.output_tokens = static_cast<std::uint32_t>(std::max(response.usage->output_tokens, 0));
  }
  answer.model = response.model;
  answer.response_id = response.id;
  tool_log::log_tool_use(managed_search_entry(request, answer, duration), app);
  // The ticks come from the reply's metadata, not from the chat response that filled the answer.
  record_search_usage(answer, replied->meta.cost_ticks);
  return answer;
}

std::expected<AiSearchResponse, std::string> direct_road(const SearchRequest& request, const state::AppState& state,
                                                         shell::AppHandle& app) {
  auto credentials = state::xai_credentials(state);
  // Without credentials no search is attempted, so this failure goes back unlogged, unlike a
  // failure of the toolkit.
  if (!credentials) return std::unexpected(credentials.error());
  tas::AiSearchInput input;
  input.query = request.query;
  input.mode = request.mode;
  input.model = request.model;
  input.previous_response_id = request.previous_response_id;
  input.api_key = std::move(credentials->api_key);
  // The toolkit's own base address (a setting) rather than the credentials' one, which already
  // ends in "/v1" where the toolkit adds "/v1/responses" itself.
  input.allowed_domains = request.allowed_domains;
  input.excluded_domains = request.excluded_domains;
  input.handles = request.x_handles;
  input.excluded_handles = request.x_excluded_handles;
  input.max_output_tokens = request.max_tokens;
  const auto start = Clock::now();
  auto output = tas::AiSearchTool::execute(input);
  // Taken right after the call and before the error check, so the failure entry has a duration
  // too.
  const auto duration = elapsed_ms(start, Clock::now());
  if (!output) {
    // The caller gets the full text, while failed_search_entry shortens its own copy for the log.
    const std::string text = output.error().display();
    tool_log::log_tool_use(failed_search_entry(request, text, duration), app);
    return std::unexpected(text);
  }
  AiSearchResponse answer;
  answer.content = std::move(output->answer);
  answer.citations = std::move(output->citations);
  answer.input_tokens = output->usage.input_tokens;
  answer.output_tokens = output->usage.output_tokens;
  answer.model = std::move(output->model);
  answer.response_id = std::move(output->id);
  answer.reasoning_tokens = output->usage.reasoning_tokens;
  answer.cached_tokens = output->usage.cache_read_input_tokens;
  // Prices are looked up by answer.model, the model the reply names, since the request's may be
  // absent and output->model has been moved from.
  const auto prices = usage::pricing_for(answer.model);
  // With prices of 3 and 15 per million, 2000 input and 500 output tokens cost 0.006 + 0.0075 =
  // 0.0135, plus the flat price per search. Dividing by 1e6 first keeps the sum in floating point.
  const double cost = answer.input_tokens / 1e6 * prices.input_per_m + answer.output_tokens / 1e6 * prices.output_per_m +
                      prices.per_search;
  tool_log::log_tool_use(direct_search_entry(request, answer, duration, cost), app);
  // The computed cost goes just into the log entry; the usage record starts from 0 ticks and gets
  // its price through usage::priced.
  record_search_usage(answer, 0);
  return answer;
}

}  // namespace

std::uint64_t elapsed_ms(Clock::time_point start, Clock::time_point end) {
  // A negative difference cast to unsigned would come out as an enormous duration. Otherwise the
  // fraction is cut: 1999 µs gives 1.
  if (end < start) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
}

// Leaves entry.cost alone; on this road the cost travels as ticks in the usage record.
tool_log::ToolLogEntry managed_search_entry(const SearchRequest& request, const AiSearchResponse& answer,
                                            std::uint64_t duration_ms) {
  auto entry = base_entry(request, "trellion", duration_ms);
  entry.model = answer.model;
  entry.status = "ok";
  entry.output_summary = std::to_string(answer.output_tokens) + " tokens";
  entry.tokens_in = answer.input_tokens;
  entry.tokens_out = answer.output_tokens;
  return entry;
}

tool_log::ToolLogEntry direct_search_entry(const SearchRequest& request, const AiSearchResponse& answer,
                                           std::uint64_t duration_ms, double cost) {
  auto entry = base_entry(request, "xai", duration_ms);
  entry.model = answer.model;
  entry.status = "ok";
  entry.output_summary =
      std::to_string(answer.citations.size()) + " citations, " + std::to_string(answer.output_tokens) + " tokens";
  entry.tokens_in = answer.input_tokens;
  entry.tokens_out = answer.output_tokens;
  entry.cost = cost;
  return entry;
}

// There is no answer to draw on, so model and token counts are left as the entry was created. The
// error text is shortened with a limit of 500.
tool_log::ToolLogEntry failed_search_entry(const SearchRequest& request, const std::string& error,
                                           std::uint64_t duration_ms) {
  auto entry = base_entry(request, "xai", duration_ms);
  entry.status = "error";
  entry.error = tool_log::truncate_middle(error, 500);
  return entry;
}

std::expected<AiSearchResponse, std::string> ai_search(const SearchRequest& request, const state::AppState& state,
                                                       shell::AppHandle& app) {
  // The active client alone decides the road. An error from the managed road goes straight to the
  // caller, with no second try over the direct one.
  if (auto client = state::active_trellion_client(state)) return managed_road(request, *client, app);
  return direct_road(request, state, app);
}

}  // namespace kestrune::commands::search
