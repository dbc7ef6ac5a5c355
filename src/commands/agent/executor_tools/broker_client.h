#pragma once
// The broker's REST interface as the trading tools use it: account, positions, quotes, bars,
// clock, assets, orders. Every request carries the key id and secret in the broker's two headers;
// path values (symbols, order ids) are percent-encoded as one segment each.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"

namespace kestrune::commands::agent::executor_tools::trading {

inline constexpr std::string_view kPaperEndpoint = "https://paper-api.alpaca.markets";
inline constexpr std::string_view kLiveEndpoint = "https://api.alpaca.markets";
inline constexpr std::string_view kMarketDataEndpoint = "https://data.alpaca.markets";

struct Endpoints {
  std::string paper = std::string(kPaperEndpoint);
  std::string live = std::string(kLiveEndpoint);
  std::string data = std::string(kMarketDataEndpoint);
};

struct Account {
  double cash = 0, equity = 0, portfolio_value = 0, buying_power = 0;
  std::int64_t daytrade_count = 0;
};
struct Position {
  std::string symbol, side;
  double qty = 0, avg_entry_price = 0, current_price = 0, market_value = 0, unrealized_pl = 0, unrealized_plpc = 0;
};
struct Quote {
  std::string symbol;
  double bid = 0, ask = 0, mid = 0, spread = 0;
};
struct Bar {
  std::string timestamp;
  double open = 0, high = 0, low = 0, close = 0;
  std::int64_t volume = 0;
};
struct MarketClock {
  std::string timestamp;
  bool is_open = false;
  std::string next_open, next_close;
};
struct Asset {
  std::string symbol, name, asset_class, exchange;
  bool tradable = false, fractionable = false, shortable = false;
};
struct Order {
  std::string id, symbol, side, qty, filled_qty, status, created_at;
  std::optional<std::string> filled_avg_price;
};

// What an order asks for; exactly one of qty and notional is set.
struct OrderRequest {
  std::string symbol;
  std::string side;
  std::string type = "market";
  std::optional<double> qty;
  std::optional<double> notional;
  std::optional<double> limit_price;
  std::string time_in_force = "gtc";
};

class BrokerClient {
 public:
  BrokerClient(std::string key_id, std::string secret_key, bool paper, Endpoints endpoints = {});

  std::expected<Account, std::string> get_account() const;
  std::expected<std::vector<Position>, std::string> get_positions() const;
  std::expected<Quote, std::string> get_quote(const std::string& symbol) const;
  std::expected<std::vector<Bar>, std::string> get_bars(const std::string& symbol, const std::string& timeframe,
                                                        const std::string& start, const std::optional<std::string>& end,
                                                        std::optional<std::uint32_t> limit) const;
  std::expected<MarketClock, std::string> get_clock() const;
  std::expected<std::vector<Asset>, std::string> search_assets(const std::string& query,
                                                               const std::optional<std::string>& asset_class) const;
  std::expected<std::vector<Order>, std::string> get_open_orders() const;
  std::expected<Order, std::string> submit_order(const OrderRequest& order) const;
  std::expected<void, std::string> cancel_order(const std::string& order_id) const;
  std::expected<Order, std::string> close_position(const std::string& symbol) const;

 private:
  std::expected<std::string, std::string> call(std::string method, std::string url, std::string body = {}) const;
  std::string trading_url(std::string_view path) const;

  std::string key_id_;
  std::string secret_key_;
  bool paper_;
  Endpoints endpoints_;
  net::HttpClient http_;
};

}  // namespace kestrune::commands::agent::executor_tools::trading
