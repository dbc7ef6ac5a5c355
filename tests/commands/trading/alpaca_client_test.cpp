// The broker client against a loopback broker speaking the trading and market-data interfaces.
#include "commands/trading/alpaca_client.h"

#include <gtest/gtest.h>

#include "commands/trading/portfolio_snapshot.h"
#include "fakes/broker_replies.h"
#include "fakes/fake_server.h"

namespace kestrune::commands::trading {
namespace {

namespace broker = fakes::broker;
using fakes::Reply;

// A client aimed at the fake, paper and live trading and market data under their own prefixes.
class AlpacaClientTest : public ::testing::Test {
 protected:
  // A new server for each test, so replies and recorded requests never carry over.
  fakes::FakeServer server;
  // Read while the fixture is constructed, before SetUp replaces the addresses. They are shared by
  // the process, so TearDown must put them back or later code would call a server that is gone.
  BrokerEndpoints saved = broker_endpoints();

  void SetUp() override {
    // Three prefixes on one server let a request's path show which address the client chose.
    set_broker_endpoints({server.base_url() + "/paper", server.base_url() + "/live", server.base_url() + "/data"});
  }
  void TearDown() override { set_broker_endpoints(saved); }
  // Builds a client for each call, so a test that changes the addresses midway gets them in its
  // next request.
  AlpacaClient client(bool paper = true) { return build_client("kid", "secret", paper); }
};

TEST_F(AlpacaClientTest, AccountGoesToTheModesAddressWithBothKeys) {
  server.on("GET", "/paper/v2/account", Reply::json(200, broker::account()));
  // The live account answers with a cash of 5, which proves that the second result came from the
  // live address and not just that its flag was set.
  server.on("GET", "/live/v2/account", Reply::json(200, broker::account("5")));
  auto paper = get_account(client());
  ASSERT_TRUE(paper) << paper.error();
  EXPECT_TRUE(paper->is_paper);
  auto live = get_account(client(false));
  ASSERT_TRUE(live) << live.error();
  EXPECT_FALSE(live->is_paper);
  EXPECT_EQ(live->cash, 5);
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.header("APCA-API-KEY-ID"), "kid");
    EXPECT_EQ(request.header("APCA-API-SECRET-KEY"), "secret");
  }
}

TEST_F(AlpacaClientTest, StatusAndParseFailuresKeepTheirTexts) {
  // The two-byte characters sit across the cut: 298 + 2 makes 300 bytes, so the expected text
  // keeps just one of them. A limit counted in characters would have kept both.
  const std::string long_body = std::string(298, 'x') + "\u00e9\u00e9" + std::string(200, 'y');
  // The replies are used up in order, one per request: the four in expected first, then the two
  // answers with status 200 that can't be read as an account. Adding or moving one shifts every
  // check after it.
  server.on("GET", "/paper/v2/account",
            {Reply::json(403, R"({"message":"forbidden"})"), Reply::text(404, ""), Reply::json(422, long_body),
             Reply::text(599, "odd"), Reply::json(200, R"({"id":"x"})"), Reply::text(200, "<html>oops</html>")});
  // The 403 text replaces the broker's own message. The other statuses keep the body after the
  // colon, even when it is empty, and 599 has no known reason phrase.
  const std::string expected[] = {
      "Invalid API credentials \u2014 check your Alpaca key and secret",
      "Alpaca API error (404 Not Found): ",
      "Alpaca API error (422 Unprocessable Content): " + std::string(298, 'x') + "\u00e9",
      "Alpaca API error (599 <unknown status code>): odd",
  };
  for (const auto& text : expected) EXPECT_EQ(get_account(client()).error(), text);
  // An answer that is not the record says that it was not understood, never the decoder's words.
  EXPECT_EQ(get_account(client()).error(),
            "Parse failed: the answer was not understood (unexpected JSON) \u2014 body: {\"id\":\"x\"}");
  EXPECT_EQ(get_account(client()).error(),
            "Parse failed: the answer was not understood (an HTML page) \u2014 body: <html>oops</html>");

  server.on("GET", "/data/v2/stocks/AAPL/quotes/latest", Reply::text(200, "<html>"));
  // A quote that can't be read gives the same wording as an account but without the body. The
  // request went to AAPL, so the symbol was put in capitals on the way.
  EXPECT_EQ(get_quote(client(), "aapl").error(), "Parse failed: the answer was not understood (an HTML page)");

  // With nothing expected to listen on this port, the request fails before there is a status. Only
  // the start of the text is checked, as the rest depends on the system.
  set_broker_endpoints({"http://127.0.0.1:1", "http://127.0.0.1:1", "http://127.0.0.1:1"});
  EXPECT_TRUE(get_account(client()).error().starts_with("Request failed: "));
}

// The key id and the secret the requests carried never show, though the broker's answer echoes them.
TEST_F(AlpacaClientTest, EchoedKeysAreHiddenInEveryText) {
  // Two distinct values that appear nowhere else in the replies, so each *** in the expected texts
  // stands for one of them.
  const auto echoing = build_client("AKID-9911", "sec-ret-4422", true);
  server.on("GET", "/paper/v2/account",
            {Reply::json(422, R"({"message":"key AKID-9911 with secret sec-ret-4422 is not allowed"})"),
             Reply::json(200, R"({"echo":"AKID-9911/sec-ret-4422"})")});
  EXPECT_EQ(get_account(echoing).error(),
            R"(Alpaca API error (422 Unprocessable Content): {"message":"key *** with secret *** is not allowed"})");
  // The second reply has status 200 but is not an account, so this text comes from the parse
  // failure, which quotes the body and must hide the keys there too.
  const auto unreadable = get_account(echoing).error();
  EXPECT_TRUE(unreadable.ends_with(R"( — body: {"echo":"***/***"})")) << unreadable;
  // Cancelling has its own path to an error text, so it is checked separately.
  server.on("DELETE", "/paper/v2/orders/o1", Reply::json(500, R"({"message":"sec-ret-4422"})"));
  EXPECT_EQ(cancel_order(echoing, "o1").error(), R"(Alpaca API error (500 Internal Server Error): {"message":"***"})");
}

TEST_F(AlpacaClientTest, CancellingReadsNoBodyOnSuccess) {
  // An empty 204 is a success; trying to decode an order from it would fail.
  server.on("DELETE", "/paper/v2/orders/ok", Reply::text(204, ""));
  server.on("DELETE", "/paper/v2/orders/gone", Reply::json(404, R"({"message":"order not found"})"));
  // The body breaks off before its end. The status must still be reported, with nothing after the
  // colon, instead of a failed read hiding it.
  server.on("DELETE", "/paper/v2/orders/cut", Reply::json(500, std::string(4000, 'z')).cut());
  EXPECT_TRUE(cancel_order(client(), "ok"));
  EXPECT_EQ(cancel_order(client(), "gone").error(), R"(Alpaca API error (404 Not Found): {"message":"order not found"})");
  EXPECT_EQ(cancel_order(client(), "cut").error(), "Alpaca API error (500 Internal Server Error): ");
}

TEST_F(AlpacaClientTest, HostileIdsAndSymbolsStayInTheirSegment) {
  // The slash has to reach the server as %2F. Sent as it is, "../positions" would climb out of
  // orders and name the positions collection, turning one cancellation into a request about all
  // positions.
  server.on("DELETE", "/paper/v2/orders/..%2Fpositions", Reply::text(204, ""));
  server.on("DELETE", "/paper/v2/orders/%3Fx", Reply::text(204, ""));
  server.on("DELETE", "/paper/v2/positions/BTC%2FUSD", Reply::json(200, broker::order("c1", "BTC/USD", "sell")));
  // Empty values are refused before anything is sent, since an empty last segment would leave the
  // address of the whole collection. The check that no requests arrived must stay ahead of the
  // valid calls below.
  EXPECT_EQ(cancel_order(client(), "").error(), "Order id is required");
  EXPECT_EQ(close_position(client(), "").error(), "Symbol is required");
  EXPECT_EQ(get_bars(client(), "", "1Day", "s", {}, {}).error(), "Symbol is required");
  EXPECT_EQ(get_quote(client(), "").error(), "Symbol is required");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(cancel_order(client(), "../positions"));
  EXPECT_TRUE(cancel_order(client(), "?x"));
  auto closed = close_position(client(), "BTC/USD");
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_EQ(closed->order_id, "c1");
  // Looks at the paths as they arrived, so an id that had escaped its segment would show here even
  // if its call had succeeded.
  for (const auto& request : server.requests()) EXPECT_NE(request.path, "/paper/v2/positions");
}

TEST_F(AlpacaClientTest, AssetSearchFiltersTheWholeList) {
  // The list holds 32 assets: AAPL, T0 to T29 and one with accented letters.
  std::string list = "[" + broker::asset("AAPL", "Apple Inc.");
  for (int i = 0; i < 30; ++i) list += "," + broker::asset("T" + std::to_string(i), "Test " + std::to_string(i));
  list += "," + broker::asset("ÉCO", "Énergie") + "]";
  server.on("GET", "/paper/v2/assets", Reply::json(200, list));
  // An empty search matches all 32 and the result is cut to 20.
  EXPECT_EQ(search_assets(client(), "", std::nullopt)->size(), 20u);
  // The class is matched by exact case: in capitals it is not sent, and the second target below
  // has no asset_class. The search itself ignores case and finds Apple by its name.
  EXPECT_EQ(search_assets(client(), "apple", std::string("US_EQUITY"))->at(0).symbol, "AAPL");
  // Small and capital é must match, so lowering ASCII letters alone would not be enough.
  EXPECT_EQ(search_assets(client(), "éco", std::string("crypto"))->at(0).name, "Énergie");
  EXPECT_EQ(search_assets(client(), "t29", std::string("us_equity"))->size(), 1u);
  const auto sent = server.requests_to("GET", "/paper/v2/assets");
  EXPECT_EQ(sent[0].target, "/paper/v2/assets?status=active");
  EXPECT_EQ(sent[1].target, "/paper/v2/assets?status=active");
  EXPECT_EQ(sent[2].target, "/paper/v2/assets?status=active&asset_class=crypto");
  EXPECT_EQ(sent[3].target, "/paper/v2/assets?status=active&asset_class=us_equity");
}

TEST_F(AlpacaClientTest, QuotesChooseStockOrCrypto) {
  // The second key is in small letters because a pair is asked for, and looked up, just as the
  // caller wrote it.
  server.on("GET", "/data/v1beta3/crypto/us/latest/quotes",
            Reply::json(200, R"({"quotes":{"BTC/USD":{"bp":10,"ap":10.5,"t":"now"},"eth/usd":{"bp":1,"ap":2,"t":"t"}}})"));
  server.on("GET", "/data/v2/stocks/AAPL/quotes/latest",
            Reply::json(200, R"({"symbol":"AAPL","quote":{"bp":100,"ap":101,"t":"now","as":1}})"));
  // This reply names no symbol, so the one in the result has to come from the request.
  server.on("GET", "/data/v2/stocks/DOGEUSD/quotes/latest",
            Reply::json(200, R"({"quote":{"bp":1,"ap":1,"t":"now"}})"));
  // "btc" is known as a coin and becomes BTC/USD, a slash marks "eth/usd" as a pair, and the other
  // two go to the stock address; DOGEUSD shows that ending in USD is not enough to make a symbol
  // crypto.
  EXPECT_EQ(get_quote(client(), "btc")->symbol, "BTC/USD");
  EXPECT_EQ(get_quote(client(), "eth/usd")->symbol, "eth/usd");
  EXPECT_EQ(get_quote(client(), "aapl")->symbol, "AAPL");
  EXPECT_EQ(get_quote(client(), "DOGEUSD")->symbol, "DOGEUSD");
  // A reply that lacks the pair is an error naming the completed symbol, not the one passed in.
  EXPECT_EQ(get_quote(client(), "SOL").error(), "No quote found for SOL/USD");
  const auto crypto = server.requests_to("GET", "/data/v1beta3/crypto/us/latest/quotes");
  EXPECT_EQ(crypto[0].target, "/data/v1beta3/crypto/us/latest/quotes?symbols=BTC%2FUSD");
  EXPECT_EQ(crypto[1].target, "/data/v1beta3/crypto/us/latest/quotes?symbols=eth%2Fusd");
}

TEST_F(AlpacaClientTest, BarsByTheirSymbolInEitherReplyForm) {
  const std::string bar = R"({"t":"2024-01-02T05:00:00Z","o":1,"h":2,"l":0.5,"c":1.5,"v":1000})";
  // Three answers in turn: bars keyed by symbol, bars for another symbol only, and a bare array.
  // The second gives an empty list and not an error.
  server.on("GET", "/data/v2/stocks/AAPL/bars",
            {Reply::json(200, R"({"bars":{"AAPL":[)" + bar + R"(]},"next_page_token":null})"),
             Reply::json(200, R"({"bars":{"MSFT":[)" + bar + "]}}"),
             Reply::json(200, R"({"bars":[)" + bar + "," + bar + R"(],"symbol":"AAPL"})")});
  EXPECT_EQ(get_bars(client(), "aapl", "1Day", "2024-01-01T00:00:00Z", {}, {})->size(), 1u);
  // The space in the end date becomes %20, and the negative limit is passed on for the broker to
  // judge.
  EXPECT_TRUE(get_bars(client(), "AAPL", "1Hour", "2024-01-01", std::string("2024-01-02 10:00"), -5)->empty());
  EXPECT_EQ(get_bars(client(), "AAPL", "1Day", "2024/01/01", {}, 2)->size(), 2u);
  const auto sent = server.requests_to("GET", "/data/v2/stocks/AAPL/bars");
  // Colons stay as they are in a query value, while the slashes of the third request become %2F.
  // End and limit are left out when not given.
  EXPECT_EQ(sent[0].target, "/data/v2/stocks/AAPL/bars?feed=iex&timeframe=1Day&start=2024-01-01T00:00:00Z");
  EXPECT_EQ(sent[1].target,
            "/data/v2/stocks/AAPL/bars?feed=iex&timeframe=1Hour&start=2024-01-01&end=2024-01-02%2010:00&limit=-5");
  EXPECT_EQ(sent[2].target, "/data/v2/stocks/AAPL/bars?feed=iex&timeframe=1Day&start=2024%2F01%2F01&limit=2");
}

TEST_F(AlpacaClientTest, BarsWrittenFromTheBodyAnswerWhatDecodingThemAnswers) {
  // Each body is answered once written straight from its text and once decoded: the same bars
  // (numbers compared as numbers), or the same refusal.
  const std::string bar = R"({"t":"2024-01-02T05:00:00Z","o":1,"h":2.50,"l":5e-1,"c":1.5E2,"v":1000,"n":7,"vw":1.25})";
  // The first body is used again after the loop, so it has to stay a regular one whose numbers
  // have distinctive spellings.
  const std::string bodies[] = {
      R"({"bars":{"AAPL":[)" + bar + "," + bar + R"(]},"next_page_token":null})",
      R"({"next_page_token":"p\u00e9","bars":{"MSFT":[)" + bar + R"(],"AAPL":[)" + bar + "]}}",
      // Long keys, escapes and characters beyond ASCII, defaulted fields left out.
      R"({"bars":{"AAPL":[{"timestamp":"2024-01-02 \"é\" \\ ü 😀","open":-0.0,"high":1e2,"low":0,)"
      R"("close":123456789.125,"volume":0}]}})",
      R"({"bars":{"AAPL":[{"t":"a\tb","o":1,"h":1,"l":1,"c":1,"v":1}]}} )",
      R"({"bars":{"A\u0041PL":[)" + bar + "]}}",
      R"({"bars":{"MSFT":[]}})",
      R"({"bars":{}})",
      R"({"bars":[)" + bar + "]}",
      // Fields in any order, short and long keys mixed.
      R"({"bars":{"AAPL":[{"vw":1.25,"n":7,"v":1000,"c":1.5E2,"l":5e-1,"h":2.50,"o":1,"t":"x"},)"
      R"({"timestamp":"y","o":1,"high":2,"l":3,"close":4,"v":5,"tradeCount":6,"vw":7}]}})",
      // Left to the decoder, or refused alike: a field twice (in a row, under both keys), an
      // unknown field, a missing field, a bad count, a bad bar of another symbol, trailing text,
      // no bars at all, a bar as an array, a number out of range.
      R"({"bars":{"AAPL":[{"t":"x","o":1,"o":2,"h":1,"l":1,"c":1,"v":1}]}})",
      R"({"bars":{"AAPL":[{"t":"x","o":1,"h":1,"l":1,"c":1,"v":1,"volume":1}]}})",
      R"({"bars":{"AAPL":[{"t":"x","timestamp":"y","o":1,"h":1,"l":1,"c":1,"v":1}]}})",
      R"({"bars":{"AAPL":[{"t":"x","o":1,"h":1,"l":1,"c":1,"v":1,"x":1}]}})",
      R"({"bars":{"AAPL":[{"t":"x","o":1,"h":1,"l":1,"v":1}]}})",
      R"({"bars":{"AAPL":[{"t":"x","o":1,"h":1,"l":1,"c":1,"v":-1}]}})",
      R"({"bars":{"AAPL":[{"t":"x","o":1,"h":1,"l":1,"c":1,"v":1.5}]}})",
      R"({"bars":{"AAPL":[)" + bar + R"(],"MSFT":[{"t":1}]}})",
      R"({"bars":{"AAPL":[)" + bar + "]}} x",
      R"({"next_page_token":null})",
      R"({"bars":{"AAPL":[["x",1,1,1,1,1,0,0]]}})",
      R"({"bars":{"AAPL":[{"t":"x","o":1e999,"h":1,"l":1,"c":1,"v":1}]}})",
      R"({"bars":{"AAPL":[{"t":"x","o":"1","h":1,"l":1,"c":1,"v":1}]}})",
      "not json",
  };
  for (const auto& body : bodies) {
    // The same body twice, because the two calls below take one reply each.
    server.on("GET", "/data/v2/stocks/AAPL/bars", {Reply::json(200, body), Reply::json(200, body)});
    const auto written = get_bars_answer(client(), "aapl", "1Day", "s", {}, {});
    const auto decoded = get_bars(client(), "aapl", "1Day", "s", {}, {});
    // Both ways must agree on success before either value is used, hence the assertion that stops
    // the test.
    ASSERT_EQ(written.has_value(), decoded.has_value()) << body;
    if (!decoded) {
      // Refusals must match word for word. The loop then moves on, as there are no bars to
      // compare.
      EXPECT_EQ(written.error(), decoded.error()) << body;
      continue;
    }
    // Parsing both sides makes 2.50 equal to 2.5 and 5e-1 equal to 0.5, so only values are
    // compared here.
    EXPECT_EQ(nlohmann::json::parse(written->json), nlohmann::json::parse(records::to_text(*decoded))) << body;
  }
  // A regular body keeps its numbers' own digits.
  server.on("GET", "/data/v2/stocks/AAPL/bars", Reply::json(200, bodies[0]));
  const auto written = get_bars_answer(client(), "AAPL", "1Day", "s", {}, {});
  ASSERT_TRUE(written) << written.error();
  // The short keys are written out as long ones, h as "high" and n as "tradeCount", while 2.50 and
  // 1.5E2 keep their spelling. Decoding and writing the numbers again would lose it.
  EXPECT_NE(written->json.find(R"("high":2.50,"low":5e-1,"close":1.5E2,"volume":1000,"tradeCount":7)"), std::string::npos)
      << written->json;
}

TEST_F(AlpacaClientTest, OrdersGoOutAsTheirBodies) {
  // A single reply, unlike a list, answers all three orders.
  server.on("POST", "/paper/v2/orders", Reply::json(200, broker::order("o1", "AAPL", "buy")));
  ASSERT_TRUE(submit_market_order(client(), "AAPL", OrderSide::buy, 1.0));
  ASSERT_TRUE(submit_notional_order(client(), "AAPL", OrderSide::sell, 25.5));
  ASSERT_TRUE(submit_limit_order(client(), "AAPL", OrderSide::buy, 2, 10.25));
  const auto sent = server.requests_to("POST", "/paper/v2/orders");
  ASSERT_EQ(sent.size(), 3u);
  // Amounts travel as quoted text in their shortest form, so 1.0 becomes "1". A notional order
  // carries "notional" in place of "qty", and only the limit order has a price.
  EXPECT_EQ(sent[0].body, R"({"symbol":"AAPL","qty":"1","side":"buy","type":"market","time_in_force":"gtc"})");
  EXPECT_EQ(sent[1].body, R"({"symbol":"AAPL","notional":"25.5","side":"sell","type":"market","time_in_force":"gtc"})");
  EXPECT_EQ(sent[2].body,
            R"({"symbol":"AAPL","qty":"2","side":"buy","type":"limit","time_in_force":"gtc","limit_price":"10.25"})");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
}

TEST_F(AlpacaClientTest, ThePortfolioSnapshotKeepsBothResults) {
  // The account fails while the positions succeed, so the snapshot must hold one error and one
  // list; stopping at the first failure would lose the positions.
  server.on("GET", "/paper/v2/account", Reply::json(500, "down"));
  server.on("GET", "/paper/v2/positions",
            Reply::json(200, "[" + broker::position("S", "0.5", "100", "120", "60", "10", "0.2") + "]"));
  auto [account, positions] = portfolio_snapshot(client());
  EXPECT_EQ(account.error(), "Alpaca API error (500 Internal Server Error): down");
  ASSERT_TRUE(positions) << positions.error();
  EXPECT_EQ(positions->at(0).qty, 0.5);
}

}  // namespace
}  // namespace kestrune::commands::trading
