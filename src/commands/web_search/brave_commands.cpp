/*
 * Runs the page's three searches on one of two roads and records the outcome. Each takes the
 * Trellion client when one is active and otherwise the stored Brave key; with neither it returns
 * kNoBraveKey before any log entry is made. Outcomes from both roads are brought to the same
 * types, so the code after the branch fills in status, summary and cost without knowing which road
 * was taken. The clock starts before that choice, so the logged duration covers the whole search.
 */
#include "commands/web_search/brave_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>

#include "commands/tool_log/tool_log_writer.h"
#include "commands/usage/iso_time.h"
#include "commands/web_search/brave_client.h"
#include "commands/web_search/web_search_endpoints.h"
#include "tools/agent_conversions.h"
#include "runtime/task_pool.h"
#include "state/accessors.h"
#include "trellion/sdk/search.h"

namespace kestrune::commands::web_search {
namespace {

namespace sdk = ::trellion::sdk;
using Clock = std::chrono::steady_clock;

// The guard keeps a negative span from turning into a huge number in the unsigned cast. Parts of a
// millisecond are cut off: 1.9 ms counts as 1.
std::uint64_t elapsed_ms(Clock::time_point start) {
  const auto now = Clock::now();
  if (now < start) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

// No slot and a slot without a value both mean no key.
std::optional<std::string> brave_key(const state::AppState& state) {
  return state.brave_search_api_key ? state.brave_search_api_key->get() : std::nullopt;
}

sdk::SearchAnswerRequest answer_request(const std::string& query) {
  sdk::SearchAnswerRequest request;
  request.messages.push_back({"user", query});
  return request;
}

sdk::WebSearchRequest web_request(const std::string& query, std::uint64_t count) {
  sdk::WebSearchRequest request;
  request.query = query;
  // Clamped before narrowing: 3,000,000,000 is sent as 2,147,483,647 instead of wrapping to a
  // negative number. The limit of 20 in brave_search_web is not applied on this road.
  request.count = static_cast<std::int32_t>(std::min<std::uint64_t>(count, INT32_MAX));
  return request;
}

std::string results_summary(std::size_t count) { return std::to_string(count) + " results"; }

}  // namespace

// Callers build the entry after the search has finished, so `ts` marks its end, not its start.
// Status, error, output summary and cost are left to the caller, which knows the outcome.
tool_log::ToolLogEntry brave_log_entry(std::string tool, std::string source, std::string_view query,
                                       std::uint64_t duration_ms) {
  tool_log::ToolLogEntry entry;
  entry.ts = usage::now_iso8601();
  entry.tool = std::move(tool);
  entry.source = std::move(source);
  entry.provider = "brave";
  entry.duration_ms = duration_ms;
  entry.input_summary = tool_log::truncate_middle(query, 300);
  return entry;
}

std::expected<std::vector<WebSearchResult>, std::string> brave_deep_search(const BraveDeepSearchArgs& args,
                                                                           const state::AppState& state,
                                                                           shell::AppHandle& app) {
  const auto start = Clock::now();
  const std::uint64_t count = args.count.value_or(5);
  std::expected<std::vector<WebSearchResult>, std::string> outcome;
  if (const auto client = state::active_trellion_client(state)) {
    auto reply = sdk::search_web(*client, web_request(args.query, count));
    if (!reply) return std::unexpected("Trellion web_search failed: " + reply.error().text());
    outcome = agent::to_web_search_results(reply->web);
  } else {
    const auto key = brave_key(state);
    if (!key) return std::unexpected(std::string(kNoBraveKey));
    outcome = brave_search_web(endpoints().brave, *key, args.query, count);
  }
  auto entry = brave_log_entry("brave_deep_search", "search", args.query, elapsed_ms(start));
  entry.status = outcome ? "ok" : "error";
  if (!outcome) entry.error = outcome.error();
  entry.output_summary = outcome ? results_summary(outcome->size()) : "";
  // The same flat cost is booked on both roads, and nothing for a failure.
  entry.cost = outcome ? kBraveRequestCost : 0.0;
  tool_log::log_tool_use(std::move(entry), app);
  return outcome;
}

std::expected<std::string, std::string> brave_quick_answer(const std::string& query, const state::AppState& state,
                                                           shell::AppHandle& app) {
  const auto start = Clock::now();
  std::expected<std::string, std::string> outcome;
  if (const auto client = state::active_trellion_client(state)) {
    auto reply = sdk::search_answer(*client, answer_request(query));
    if (!reply) return std::unexpected("Trellion search_answer failed: " + reply.error().text());
    // A reply without an answer becomes an empty string, as in brave_answer_request, and is logged
    // as "ok" with the request's cost.
    outcome = sdk::first_answer(*reply).value_or("");
  } else {
    const auto key = brave_key(state);
    if (!key) return std::unexpected(std::string(kNoBraveKey));
    outcome = brave_answer_request(endpoints().brave, *key, query);
  }
  auto entry = brave_log_entry("brave_quick_answer", "search", query, elapsed_ms(start));
  entry.status = outcome ? "ok" : "error";
  if (!outcome) entry.error = outcome.error();
  entry.output_summary = outcome ? tool_log::truncate_middle(*outcome, 200) : "";
  entry.cost = outcome ? kBraveRequestCost : 0.0;
  tool_log::log_tool_use(std::move(entry), app);
  return outcome;
}

// Only a missing key makes the returned expected itself an error. When the searches fail, the
// failure travels in `result.error`, so the page still gets a BraveCombinedResult.
std::expected<BraveCombinedResult, std::string> brave_search(const std::string& query, const state::AppState& state,
                                                             shell::AppHandle& app) {
  const auto start = Clock::now();
  BraveCombinedResult result;
  if (const auto client = state::active_trellion_client(state)) {
    // Both service calls in flight together; the answer's outcome is read first.
    auto answering = runtime::spawn_with_result(
        [client = *client, request = answer_request(query)] { return sdk::search_answer(client, request); });
    auto searched = sdk::search_web(*client, web_request(query, 5));
    auto answered = answering.get();
    // The prefixes tell the halves apart once combine_search_outcomes joins them, as in "Answer:
    // timed out; Search: refused".
    std::expected<std::string, std::string> answer =
        answered ? std::expected<std::string, std::string>(sdk::first_answer(*answered).value_or(""))
                 : std::unexpected("Answer: " + answered.error().text());
    std::expected<std::vector<WebSearchResult>, std::string> results =
        searched ? std::expected<std::vector<WebSearchResult>, std::string>(agent::to_web_search_results(searched->web))
                 : std::unexpected("Search: " + searched.error().text());
    result = combine_search_outcomes(answer, results);
  } else {
    const auto key = brave_key(state);
    if (!key) return std::unexpected(std::string(kNoBraveKey));
    result = brave_search_with_answer(endpoints().brave, *key, query);
  }
  auto entry = brave_log_entry("brave_search", "search", query, elapsed_ms(start));
  entry.status = result.error ? "error" : "ok";
  entry.error = result.error;
  // Counts web results only: an answer without results is logged as "0 results".
  entry.output_summary = results_summary(result.results.size());
  // Two requests were made, so 2 * 0.00625 = 0.0125 is booked, also when one half failed but the
  // other gave something.
  entry.cost = result.error ? 0.0 : 2 * kBraveRequestCost;
  tool_log::log_tool_use(std::move(entry), app);
  return result;
}

}  // namespace kestrune::commands::web_search
