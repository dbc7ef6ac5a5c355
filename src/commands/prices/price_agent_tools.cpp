/*
 * Turns an agent's JSON arguments into calls on the price client and cache, and the results into
 * plain text. A failed history request is answered as text as well, while a failed refresh falls
 * back on the cached summary.
 */
#include "commands/prices/price_agent_tools.h"

#include <cstdio>

#include "commands/prices/price_cache.h"
#include "commands/prices/price_client.h"
#include "tools/tool_arguments.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace args = tools::args;

std::string fixed2(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

std::string crypto_prices_tool(const nlohmann::json& arguments) {
  std::optional<std::vector<std::string>> symbols;
  // Anything that does not read as an array leaves the filter unset, and the summary then covers
  // every tracked ticker.
  if (args::value(arguments, "symbols").is_array()) symbols = args::text_list(arguments, "symbols");
  // A failed refresh still leaves the cached prices, which the summary shows with their feed.
  (void)prices::fetch_simple_prices();
  return prices::price_summary_text(symbols);
}

std::string crypto_price_history_tool(const nlohmann::json& arguments) {
  const auto symbol = args::text(arguments, "symbol", "BTC");
  const auto days = args::text(arguments, "days", "30");
  auto points = prices::fetch_price_history(symbol, days);
  if (!points) return "Price history error: " + points.error();
  // front() and back() are undefined on an empty vector; with no points the answer says "0 data
  // points" and leaves both prices blank.
  const std::string first = points->empty() ? "" : "$" + fixed2(points->front().price);
  const std::string last = points->empty() ? "" : "$" + fixed2(points->back().price);
  return symbol + " price history (" + days + "d): " + std::to_string(points->size()) +
         " data points\nFirst: " + first + " \u2192 Last: " + last;
}

}  // namespace kestrune::commands::agent::executor_tools
