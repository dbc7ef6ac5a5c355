// The price tools' definitions as the model is offered them.
#include "commands/prices/prices_tool_table.h"
#include "tools/approval_args.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::prices {

using agent::catalogue::ToolDefinition;
using agent::tools::ApprovalArgs;
using agent::tools::ToolApprovalText;
using namespace agent::catalogue::detail;

// `symbols` is not required, and leaving it out gives the summary of all tickers. The description
// spells out the same 13 tickers as TRACKED_SYMBOLS, so a change to that array has to be repeated
// here by hand.
ToolDefinition crypto_prices_definition() {
  return function_tool(
      "crypto_prices",
      "Get current cryptocurrency prices (USD) from CoinGecko. Returns live or cached prices with 24h change "
      "percentages. Supports BTC, ETH, SOL, MATIC, LTC, DOGE, TRX, ADA, XRP, AVAX, BNB, DOT, LINK.",
      {{"symbols",
        array("Optional list of specific symbols to return (e.g. [\"BTC\", \"ETH\"]). Omit for all supported assets.",
              items_of("string"))}},
      Required{});
}

// Only `symbol` is required; the tool itself fills in "30" when `days` is missing. The days are a
// string because they go into the request address as text, and the periods named here are not
// checked by the tool.
ToolDefinition crypto_price_history_definition() {
  return function_tool("crypto_price_history",
                       "Get historical price data for a cryptocurrency. Returns timestamped price points for charting.",
                       {{"days", param("string", "History period: 7, 30, 90, or 365 days")},
                        {"symbol", param("string", "Crypto ticker symbol (e.g. BTC, ETH, SOL)")}},
                       Required{"symbol"});
}

}  // namespace kestrune::commands::prices
