// Cryptocurrency prices from CoinGecko.
#include "tools/schema_builders.h"
#include "commands/agent/catalogue/catalogue_lists.h"

namespace kestrune::commands::agent::catalogue {
using namespace detail;

ToolList crypto_tools() {
  ToolList list;
  list.reserve(2);
  list.push_back(function_tool(
      "crypto_prices",
      "Get current cryptocurrency prices (USD) from CoinGecko. Returns live or cached prices with 24h change "
      "percentages. Supports BTC, ETH, SOL, MATIC, LTC, DOGE, TRX, ADA, XRP, AVAX, BNB, DOT, LINK.",
      {{"symbols",
        array("Optional list of specific symbols to return (e.g. [\"BTC\", \"ETH\"]). Omit for all supported assets.",
              items_of("string"))}},
      Required{}));
  list.push_back(
      function_tool("crypto_price_history",
                    "Get historical price data for a cryptocurrency. Returns timestamped price points for charting.",
                    {{"days", param("string", "History period: 7, 30, 90, or 365 days")},
                     {"symbol", param("string", "Crypto ticker symbol (e.g. BTC, ETH, SOL)")}},
                    Required{"symbol"}));
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
