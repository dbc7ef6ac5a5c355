// The page's trading commands through the dispatch, against a loopback broker.
#include <gtest/gtest.h>

#include "commands/area_shell.h"
#include "commands/trading/broker_endpoints.h"
#include "commands/trading_commands/trading_command_table.h"
#include "commands/trading_commands/trading_commands.h"
#include "records/records.h"
#include "fakes/broker_replies.h"
#include "fakes/fake_server.h"

namespace kestrune::commands::trading_commands {
namespace {

namespace broker = fakes::broker;
using fakes::Reply;
using nlohmann::json;

class TradingCommands : public ::testing::Test {
 protected:
  fakes::FakeServer server;
  trading::BrokerEndpoints saved = trading::broker_endpoints();
  testing::AreaShell app = testing::make_area_shell({kCommands});

  void SetUp() override {
    trading::set_broker_endpoints({server.base_url() + "/paper", server.base_url() + "/live", server.base_url() + "/data"});
    app.state->alpaca_api_key->set("kid");
    app.state->alpaca_api_secret->set("secret");
    server.on("POST", "/paper/v2/orders", Reply::json(200, broker::order("o-1", "AAPL", "buy")));
  }
  void TearDown() override { trading::set_broker_endpoints(saved); }

  std::pair<bool, json> call(std::string_view command, json args = json::object()) {
    auto reply = app.invoke(command, std::move(args));
    return {reply.ok, json::parse(reply.json)};
  }
};

TEST_F(TradingCommands, OrderEntryChecksBeforeSendingAndSendsWhatWasChosen) {
  struct Case {
    json args;
    std::string answer;  // the refusal, or the body sent
  };
  const Case cases[] = {
      {{{"side", "BUY"}, {"qty", 1}}, R"({"symbol":"AAPL","qty":"1","side":"buy","type":"market","time_in_force":"day"})"},
      {{{"side", "Sell"}, {"notional", 25.5}, {"timeInForce", "ioc"}},
       R"({"symbol":"AAPL","notional":"25.5","side":"sell","type":"market","time_in_force":"ioc"})"},
      {{{"side", "buy"}, {"qty", 2}, {"notional", 9}, {"orderType", "limit"}, {"limitPrice", 10.25}, {"timeInForce", "gtc"}},
       R"({"symbol":"AAPL","qty":"2","side":"buy","type":"limit","time_in_force":"gtc","limit_price":"10.25"})"},
      {{{"side", "buy"}, {"notional", 50}, {"orderType", "limit"}, {"limitPrice", 10}, {"timeInForce", "fok"}},
       R"({"symbol":"AAPL","notional":"50","side":"buy","type":"limit","time_in_force":"fok","limit_price":"10"})"},
      {{{"side", " buy"}, {"qty", 1}}, "Invalid side:  buy. Must be 'buy' or 'sell'"},
      {{{"side", "short"}, {"qty", 1}}, "Invalid side: short. Must be 'buy' or 'sell'"},
      {{{"side", "buy"}, {"qty", 1}, {"orderType", "Limit"}}, "Invalid order type: Limit"},
      {{{"side", "buy"}, {"qty", 1}, {"orderType", "MARKET"}}, "Invalid order type: MARKET"},
      {{{"side", "buy"}, {"qty", 1}, {"timeInForce", "DAY"}}, "Invalid time_in_force: DAY"},
      {{{"side", "buy"}, {"notional", 5}, {"orderType", "limit"}}, "Limit orders require a limit_price"},
      {{{"side", "buy"}, {"orderType", "market"}}, "Must specify either qty or notional amount"},
      {{{"side", "buy"}, {"qty", 1}, {"orderType", "stop"}}, "Stop orders need a stop price, which this command does not take"},
      {{{"side", "buy"}, {"qty", 1}, {"orderType", "stop_limit"}, {"limitPrice", 3}},
       "Stop orders need a stop price, which this command does not take"},
  };
  std::size_t sent = 0;
  for (const auto& c : cases) {
    json args = c.args;
    args["symbol"] = "AAPL";
    const auto [ok, answer] = call("trading_submit_order", args);
    const auto orders = server.requests_to("POST", "/paper/v2/orders");
    if (c.answer.starts_with("{")) {
      ASSERT_TRUE(ok) << args << " " << answer;
      EXPECT_EQ(answer["orderId"], "o-1");
      ASSERT_EQ(orders.size(), ++sent) << args;
      EXPECT_EQ(orders.back().body, c.answer) << args;
    } else {
      EXPECT_FALSE(ok) << args;
      EXPECT_EQ(answer, c.answer) << args;
      EXPECT_EQ(orders.size(), sent) << args;
    }
  }
}

// The order's array form may stop after the required fields: the rest take their defaults.
TEST(OrderEntryRecord, ArrayFormStopsAfterTheRequiredFields) {
  auto entry = records::from_json<OrderEntry>(json::array({"AAPL", "buy", 3}));
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->symbol, "AAPL");
  EXPECT_EQ(entry->qty, 3.0);
  EXPECT_FALSE(entry->notional || entry->order_type || entry->limit_price || entry->time_in_force);
  EXPECT_FALSE(records::from_json<OrderEntry>(json::array({"AAPL"}))) << "the side is required";
  auto with_nulls = records::from_json<OrderEntry>(json{{"symbol", "X"}, {"side", "sell"}, {"qty", nullptr}});
  ASSERT_TRUE(with_nulls) << with_nulls.error();
  EXPECT_FALSE(with_nulls->qty);
}

TEST_F(TradingCommands, CredentialsComeFirst) {
  app.state->alpaca_api_secret->set(std::nullopt);
  EXPECT_EQ(call("trading_submit_order", {{"symbol", "X"}, {"side", "short"}}).second, "Alpaca API secret not configured");
  app.state->alpaca_api_key->set(std::nullopt);
  for (const char* command : {"trading_get_account", "trading_get_positions", "trading_market_clock",
                              "trading_verify_credentials", "trading_get_open_orders"}) {
    EXPECT_EQ(call(command).second, "Alpaca API key not configured") << command;
  }
  app.state->alpaca_api_key->set("");  // an empty key is a key: the request goes out
  app.state->alpaca_api_secret->set("");
  server.on("GET", "/paper/v2/clock", Reply::json(200, broker::clock()));
  EXPECT_TRUE(call("trading_market_clock").first);
  EXPECT_EQ(server.requests_to("GET", "/paper/v2/clock").size(), 1u);
}

TEST_F(TradingCommands, TheModeSwitchesTheAddressForTheNextCall) {
  server.on("GET", "/paper/v2/account", Reply::json(200, broker::account()));
  server.on("GET", "/live/v2/account", Reply::json(200, broker::account()));
  EXPECT_EQ(call("trading_verify_credentials").second["isPaper"], true);
  EXPECT_EQ(call("trading_set_mode", {{"paper", false}}).second, "Switched to LIVE trading mode \u2014 real money!");
  EXPECT_EQ(call("trading_get_account").second["isPaper"], false);
  EXPECT_EQ(call("trading_verify_credentials").second["isPaper"], false);
  EXPECT_EQ(call("trading_set_mode", {{"paper", true}}).second, "Switched to PAPER trading mode");
  EXPECT_EQ(server.requests_to("GET", "/live/v2/account").size(), 2u);
  EXPECT_EQ(call("trading_set_mode", {{"paper", "no"}}).first, false);
}

TEST_F(TradingCommands, ListsCancelAndClose) {
  server.on("GET", "/paper/v2/positions", Reply::json(200, "[]"));
  server.on("GET", "/paper/v2/orders", Reply::json(200, "[" + broker::order("a", "X", "buy", "null", "1") + "]"));
  server.on("GET", "/paper/v2/assets", Reply::json(200, "[" + broker::asset("AAPL", "Apple") + "]"));
  server.on("GET", "/data/v2/stocks/AAPL/bars", Reply::json(200, R"({"bars":{}})"));
  server.on("DELETE", "/paper/v2/orders/a", Reply::text(204, ""));
  server.on("DELETE", "/paper/v2/positions/AAPL", Reply::json(200, broker::order("c", "AAPL", "sell")));
  EXPECT_EQ(call("trading_get_positions").second, json::array());
  EXPECT_EQ(call("trading_get_open_orders").second[0]["qty"], "1");
  EXPECT_EQ(call("trading_search_assets", {{"query", "app"}}).second[0]["assetClass"], "us_equity");
  EXPECT_EQ(call("trading_get_bars", {{"symbol", "AAPL"}, {"timeframe", "1Day"}, {"start", "s"}}).second, json::array());
  EXPECT_EQ(call("trading_cancel_order", {{"orderId", "a"}}), std::make_pair(true, json()));
  EXPECT_EQ(call("trading_close_position", {{"symbol", "AAPL"}}).second["orderId"], "c");
  EXPECT_EQ(call("trading_cancel_order", {{"orderId", ""}}).second, "Order id is required");
}

}  // namespace
}  // namespace kestrune::commands::trading_commands
