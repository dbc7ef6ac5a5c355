// The trading tools against a loopback broker speaking the broker's REST interface.
#include "commands/trading_commands/trading_agent_tools.h"

#include <gtest/gtest.h>

#include "commands/trading/broker_endpoints.h"
#include "fakes/broker_replies.h"
#include "fakes/fake_server.h"

namespace kestrune::commands::trading_commands {
namespace {

namespace replies = fakes::broker;

// Aims the broker's addresses at the fake; the settings carry the keys and the mode.
BrokerSettings settings_for(const fakes::FakeServer& broker, bool paper = true) {
  commands::trading::set_broker_endpoints(
      {broker.base_url() + "/paper", broker.base_url() + "/live", broker.base_url() + "/data"});
  BrokerSettings settings;
  settings.key_id = "kid";
  settings.secret_key = "secret";
  settings.paper = paper;
  return settings;
}

TEST(ExecutorTradingTools, CredentialsAndRefusalsComeFirst) {
  fakes::FakeServer broker;
  auto settings = settings_for(broker);
  settings.secret_key.reset();
  EXPECT_EQ(trading_tool("trading_get_positions", {}, settings), "Alpaca API credentials not configured.");
  EXPECT_EQ(trading_tool("trading_get_account", {}, settings),
            "Alpaca API credentials not configured. Set them in Settings > API Keys.");
  settings = settings_for(broker);
  // An empty id or symbol would be the broker's cancel-all or close-all.
  EXPECT_EQ(trading_tool("trading_cancel_order", {{"order_id", ""}}, settings), "Error: order_id is required");
  EXPECT_EQ(trading_tool("trading_cancel_order", {}, settings), "Error: order_id is required");
  EXPECT_EQ(trading_tool("trading_close_position", {{"symbol", 5}}, settings), "Error: symbol is required");
  EXPECT_EQ(trading_tool("trading_place_order", {{"side", "short"}, {"qty", 1}}, settings), "Invalid side: short");
  EXPECT_EQ(trading_tool("trading_place_order", {{"symbol", "AAPL"}, {"qty", 1}, {"order_type", "limit"}}, settings),
            "Order error: Limit orders require limit_price");
  EXPECT_EQ(trading_tool("trading_place_order", {{"symbol", "AAPL"}}, settings),
            "Order error: Must specify qty or notional");
  EXPECT_TRUE(broker.requests().empty());
}

TEST(ExecutorTradingTools, AccountPositionsAndPortfolio) {
  fakes::FakeServer broker;
  auto account = replies::account("1000.5", "2500", "4000");
  account.replace(account.find(R"("portfolio_value":"2500")"), 24, R"("portfolio_value":"2500.004")");
  broker.on("GET", "/paper/v2/account", fakes::Reply::json(200, account));
  broker.on("GET", "/paper/v2/positions",
            {fakes::Reply::json(200, "[" + replies::position("AAPL", "3", "150", "145.833", "437.5", "-12.5", "-0.034") +
                                         "," + replies::position("MSFT", "1", "300", "300", "300", "0", "0") + "]"),
             fakes::Reply::json(200, "[]")});
  broker.on("GET", "/live/v2/account", fakes::Reply::json(401, R"({"message":"unauthorized."})"));
  const auto settings = settings_for(broker);
  EXPECT_EQ(trading_tool("trading_get_account", {}, settings),
            "PAPER | Cash: $1000.50 | Equity: $2500.00 | Portfolio: $2500.00 | Buying Power: $4000.00 | Day Trades: 2");
  EXPECT_EQ(trading_tool("trading_get_positions", {}, settings),
            "2 positions:\n  AAPL | 3.0000 @ $150.00 \u2192 $145.83 | MV: $437.50 | P&L: $-12.50 (-3.4%)\n"
            "  MSFT | 1.0000 @ $300.00 \u2192 $300.00 | MV: $300.00 | P&L: +$0.00 (+0.0%)\n");
  EXPECT_EQ(trading_tool("trading_portfolio_summary", {}, settings),
            "PAPER | Cash: $1000.50 | Equity: $2500.00 | Buying Power: $4000.00\nNo open positions.");
  EXPECT_EQ(trading_tool("trading_get_account", {}, settings_for(broker, false)),
            "Trading error: Invalid API credentials \u2014 check your Alpaca key and secret");
  for (const auto& request : broker.requests()) {
    EXPECT_EQ(request.header("APCA-API-KEY-ID"), "kid");
    EXPECT_EQ(request.header("APCA-API-SECRET-KEY"), "secret");
  }
}

TEST(ExecutorTradingTools, MarketData) {
  fakes::FakeServer broker;
  broker.on("GET", "/data/v2/stocks/AAPL/quotes/latest",
            fakes::Reply::json(200, R"({"symbol":"AAPL","quote":{"ap":101.5,"bp":100.5,"t":"2026-01-02T15:00:00Z"}})"));
  broker.on("GET", "/data/v1beta3/crypto/us/latest/quotes",
            fakes::Reply::json(200, R"({"quotes":{"BTC/USD":{"ap":50001,"bp":49999,"t":"2026-01-02T15:00:00Z"}}})"));
  broker.on("GET", "/data/v2/stocks/BRK%2FB/bars",
            fakes::Reply::json(200, R"({"bars":[{"t":"2026-01-02T05:00:00Z","o":1,"h":2,"l":0.5,"c":1.5,"v":1000}]})"));
  broker.on("GET", "/data/v2/stocks/NONE/bars", fakes::Reply::json(200, R"({"bars":{}})"));
  broker.on("GET", "/paper/v2/clock", fakes::Reply::json(200, replies::clock()));
  broker.on("GET", "/paper/v2/assets",
            fakes::Reply::json(200, "[" + replies::asset("AAPL", "Apple Inc. Common Stock") + "," +
                                        replies::asset("MSFT", "Microsoft") + "]"));
  const auto settings = settings_for(broker);
  EXPECT_EQ(trading_tool("trading_get_quote", {{"symbol", "AAPL"}}, settings),
            "AAPL | Bid: $100.5000 | Ask: $101.5000 | Mid: $101.0000 | Spread: $1.0000");
  EXPECT_EQ(trading_tool("trading_get_quote", {{"symbol", "BTC"}}, settings),
            "BTC/USD | Bid: $49999.0000 | Ask: $50001.0000 | Mid: $50000.0000 | Spread: $2.0000");
  EXPECT_EQ(broker.requests_to("GET", "/data/v1beta3/crypto/us/latest/quotes")[0].target,
            "/data/v1beta3/crypto/us/latest/quotes?symbols=BTC%2FUSD");
  EXPECT_EQ(trading_tool("trading_get_bars", {{"symbol", "BRK/B"}, {"start", "2026-01-01"}, {"limit", 2.5}}, settings),
            "1 bars for BRK/B (1Day):\n  2026-01-02 | O:1.00 H:2.00 L:0.50 C:1.50 V:1000\n");
  EXPECT_EQ(broker.requests_to("GET", "/data/v2/stocks/BRK%2FB/bars")[0].target,
            "/data/v2/stocks/BRK%2FB/bars?feed=iex&timeframe=1Day&start=2026-01-01");
  EXPECT_EQ(trading_tool("trading_get_bars", {{"symbol", "NONE"}, {"limit", 5}, {"end", "e"}}, settings),
            "No bars found for NONE");
  EXPECT_EQ(broker.requests_to("GET", "/data/v2/stocks/NONE/bars")[0].target,
            "/data/v2/stocks/NONE/bars?feed=iex&timeframe=1Day&start=&end=e&limit=5");
  EXPECT_EQ(trading_tool("trading_market_clock", {}, settings),
            "Market is CLOSED | Next open: 2026-01-05T09:30:00-05:00 | Next close: 2026-01-02T16:00:00-05:00");
  EXPECT_EQ(trading_tool("trading_search_assets", {{"query", "apple"}, {"asset_class", "us_equity"}}, settings),
            "1 assets:\n  AAPL \u2014 Apple Inc. Common Stock | NASDAQ | tradable:true fractionable:true\n");
  EXPECT_EQ(broker.requests_to("GET", "/paper/v2/assets")[0].target,
            "/paper/v2/assets?status=active&asset_class=us_equity");
  EXPECT_EQ(trading_tool("trading_search_assets", {{"query", "zzz"}, {"asset_class", "bonds"}}, settings),
            "No assets found matching 'zzz'");
  EXPECT_EQ(broker.requests_to("GET", "/paper/v2/assets")[1].target, "/paper/v2/assets?status=active");
}

TEST(ExecutorTradingTools, OrdersCarryTimeInForce) {
  fakes::FakeServer broker;
  const std::string placed = replies::order("0123456789abcdef", "AAPL", "sell");
  broker.on("POST", "/live/v2/orders", fakes::Reply::json(200, placed));
  broker.on("GET", "/live/v2/orders",
            fakes::Reply::json(
                200, "[" + placed +
                         "," + replies::order("short", "X", "buy", R"("1")", "1", "null", "new") + "]"));
  broker.on("DELETE", "/live/v2/orders/..%2Faccount", fakes::Reply::text(204, ""));
  broker.on("DELETE", "/live/v2/orders/gone", fakes::Reply::json(404, R"({"message":"order not found"})"));
  broker.on("DELETE", "/live/v2/positions/BTC%2FUSD", fakes::Reply::json(200, placed));
  const auto settings = settings_for(broker, false);
  EXPECT_EQ(trading_tool("trading_place_order", {{"symbol", "AAPL"}, {"side", "SELL"}, {"qty", 2}, {"notional", 99}},
                         settings),
            "LIVE ORDER PLACED | sell 2 AAPL | Status: accepted | ID: 0123456789ab");
  trading_tool(
      "trading_place_order",
      {{"symbol", "AAPL"}, {"qty", 1.5}, {"order_type", "limit"}, {"limit_price", 180.25}, {"time_in_force", "day"}},
      settings);
  trading_tool("trading_place_order", {{"symbol", "AAPL"}, {"notional", 50}, {"order_type", "limit"}}, settings);
  EXPECT_EQ(trading_tool("trading_place_order", {{"symbol", "AAPL"}, {"qty", 1}, {"time_in_force", "week"}}, settings),
            "Order error: Invalid time_in_force: week");
  const auto orders = broker.requests_to("POST", "/live/v2/orders");
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(orders[0].body, R"({"symbol":"AAPL","qty":"2","side":"sell","type":"market","time_in_force":"gtc"})");
  EXPECT_EQ(
      orders[1].body,
      R"({"symbol":"AAPL","qty":"1.5","side":"buy","type":"limit","time_in_force":"day","limit_price":"180.25"})");
  EXPECT_EQ(orders[2].body, R"({"symbol":"AAPL","notional":"50","side":"buy","type":"market","time_in_force":"gtc"})");
  EXPECT_EQ(
      trading_tool("trading_get_orders", {}, settings),
      "2 open orders:\n  01234567 | sell 2 AAPL | Status: accepted | Filled: 0\n  short | buy 1 X | Status: new | "
      "Filled: 1\n");
  EXPECT_EQ(trading_tool("trading_cancel_order", {{"order_id", "../account"}}, settings),
            "Order ../account cancelled successfully.");
  EXPECT_EQ(trading_tool("trading_cancel_order", {{"order_id", "gone"}}, settings),
            R"(Cancel error: Alpaca API error (404 Not Found): {"message":"order not found"})");
  EXPECT_EQ(trading_tool("trading_close_position", {{"symbol", "BTC/USD"}}, settings),
            "LIVE | Position BTC/USD closed | Order: 0123456789ab | Status: accepted");
}

}  // namespace
}  // namespace kestrune::commands::trading_commands
