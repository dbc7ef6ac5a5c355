#pragma once
// The broker's REST interface: one request per operation, the status checked, the reply decoded
// into its record and converted into the result the page and the tools use. Every failure is one
// plain text. Nothing is cached or retried. Values placed in a path are one segment each, so no
// call reaches another endpoint (an empty id or symbol would address every order or position).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/trading/broker_endpoints.h"
#include "commands/trading/broker_records.h"
#include "net/http_client.h"
#include "records/prewritten.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::trading {

struct AlpacaClient {
  std::string key_id;
  std::string secret_key;
  net::HttpClient client;
  bool paper = true;
  BrokerEndpoints endpoints;
};

template <class T>
using Result = std::expected<T, std::string>;

// The key, the secret and the mode read from the state one after another.
Result<AlpacaClient> client_from_state(const state::AppState& state);
AlpacaClient build_client(std::string key_id, std::string secret_key, bool paper);

Result<AccountInfo> get_account(const AlpacaClient& client);
Result<std::vector<PositionInfo>> get_positions(const AlpacaClient& client);
Result<std::vector<OrderInfo>> get_open_orders(const AlpacaClient& client);
Result<OrderInfo> post_order(const AlpacaClient& client, const OrderRequest& order);
Result<OrderInfo> submit_limit_order(const AlpacaClient& client, const std::string& symbol, OrderSide side,
                                     double qty, double limit_price);
Result<OrderInfo> submit_market_order(const AlpacaClient& client, const std::string& symbol, OrderSide side,
                                      double qty);
Result<OrderInfo> submit_notional_order(const AlpacaClient& client, const std::string& symbol, OrderSide side,
                                        double notional);
Result<void> cancel_order(const AlpacaClient& client, const std::string& order_id);
Result<OrderInfo> close_position(const AlpacaClient& client, const std::string& symbol);
Result<std::vector<AlpacaAsset>> search_assets(const AlpacaClient& client, const std::string& query,
                                               const std::optional<std::string>& asset_class);
Result<MarketClock> get_clock(const AlpacaClient& client);
Result<std::vector<StockBar>> get_bars(const AlpacaClient& client, const std::string& symbol,
                                       const std::string& timeframe, const std::string& start,
                                       const std::optional<std::string>& end, std::optional<std::int32_t> limit);
// The same bars as the command answers them, written straight from the body with each value's
// own text (a number's digits read back as the same number); a body of any other form is decoded
// as get_bars decodes it, with the same refusals.
Result<records::Prewritten<std::vector<StockBar>>> get_bars_answer(const AlpacaClient& client,
                                                                   const std::string& symbol,
                                                                   const std::string& timeframe,
                                                                   const std::string& start,
                                                                   const std::optional<std::string>& end,
                                                                   std::optional<std::int32_t> limit);
Result<QuoteInfo> get_quote(const AlpacaClient& client, const std::string& symbol);

// 401 and 403 name the credentials; other codes outside 2xx carry the body's first 300 bytes.
Result<void> check_status(int status, std::string_view body);

}  // namespace kestrune::commands::trading
