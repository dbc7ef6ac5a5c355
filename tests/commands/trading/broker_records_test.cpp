// The broker's reply records, the order body and the results' number rules.
#include "commands/trading/broker_records.h"

#include <gtest/gtest.h>

#include <cmath>

#include "commands/trading/amount_text.h"
#include "fakes/broker_replies.h"

namespace kestrune::commands::trading {
namespace {

namespace broker = fakes::broker;
using nlohmann::json;

// Only a text that is a number from its first to its last character is read; anything else gives
// no value.
TEST(AmountText, WholeDecimalTextsAndTheNonFiniteWords) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  // Several of the refused texts are ones that strtod would take in full or in part: it skips the
  // leading space, reads 0x10 as 16, accepts nan(1) and stops quietly at the comma in 1,000.
  const Case cases[] = {{"1000.5", 1000.5}, {"1e3", 1000},     {"-0.034", -0.034}, {"+2", 2},
                        {".5", 0.5},        {"", std::nullopt}, {"n/a", std::nullopt}, {" 1", std::nullopt},
                        {"1 ", std::nullopt}, {"1,000", std::nullopt}, {"--1", std::nullopt}, {"0x10", std::nullopt},
                        {"nan(1)", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(read_amount(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(*read_amount("inf")));
  EXPECT_TRUE(std::isinf(*read_amount("-Infinity")));
  // NaN is not equal to itself, so it can't go in the table above, which compares values.
  EXPECT_TRUE(std::isnan(*read_amount("NaN")));
}

TEST(BrokerRecords, AccountAmountsBecomeNumbersAndNonNumbersZero) {
  // The arguments set the cash, equity and buying power texts: an empty one becomes 0, "1e3"
  // becomes 1000 and "inf" becomes infinity.
  auto account = records::from_text<AlpacaAccount>(broker::account("", "1e3", "inf"));
  ASSERT_TRUE(account) << account.error();
  const auto info = to_account_info(*account, true);
  EXPECT_EQ(info.cash, 0);
  EXPECT_EQ(info.equity, 1000);
  EXPECT_EQ(info.last_equity, 1490.5);
  // JSON has no infinity, so the buying power is written as null. Amounts keep a decimal part even
  // when whole, 1000.0, while the day-trade count is an integer and prints as 2.
  EXPECT_EQ(records::to_text(info),
            R"({"accountId":"acc-1","status":"ACTIVE","currency":"USD","cash":0.0,"portfolioValue":1000.0,)"
            R"("buyingPower":null,"equity":1000.0,"lastEquity":1490.5,"longMarketValue":500.0,"shortMarketValue":0.0,)"
            R"("initialMargin":250.0,"maintenanceMargin":150.0,"daytradeCount":2,"patternDayTrader":false,"isPaper":true})");
  EXPECT_EQ(to_account_info(*records::from_text<AlpacaAccount>(broker::account("n/a")), false).cash, 0);
}

// One bad or missing field must refuse the whole account, not leave a default in its place.
TEST(BrokerRecords, RepliesThatBreakTheirRecordFailWhole) {
  const std::string day_trades = R"("daytrade_count":2,)";
  // Swaps one part of a body for another, or drops it. The part has to be present: if find comes
  // back empty-handed, replace throws instead of leaving the body unchanged and the case
  // meaningless.
  auto without = [&](std::string body, const std::string& part, const std::string& with = "") {
    body.replace(body.find(part), part.size(), with);
    return body;
  };
  const auto account = broker::account();
  // The third count, 2147483648, is one more than a signed 32-bit integer can hold.
  const std::pair<std::string, std::string> cases[] = {
      {without(account, day_trades), "missing field `daytrade_count`"},
      {without(account, day_trades, R"("daytrade_count":"2",)"), "invalid type"},
      {without(account, day_trades, R"("daytrade_count":2147483648,)"), "expected i32"},
      {account + " x", "trailing"},
  };
  for (const auto& [body, expected] : cases) {
    auto decoded = records::from_text<AlpacaAccount>(body);
    ASSERT_FALSE(decoded) << body;
    EXPECT_NE(decoded.error().find(expected), std::string::npos) << decoded.error();
  }
  // The quantity goes into the body as written, so 5 without quotes is a JSON number where the
  // record wants text.
  EXPECT_FALSE(records::from_text<AlpacaOrder>(broker::order("o", "X", "buy", "5")));  // qty as a number
  auto clock = records::from_text<MarketClock>(R"({"timestamp":"t","isOpen":true,"nextOpen":"a"})");
  ASSERT_FALSE(clock);
  EXPECT_NE(clock.error().find("missing field `nextClose`"), std::string::npos) << clock.error();
}

TEST(BrokerRecords, OrdersFallBackToTheFilledQuantity) {
  struct Case {
    std::string qty, filled_avg_price;
    std::string expected_qty;
    std::optional<double> expected_price;
  };
  // These strings are pasted into the JSON, which is why null is bare and "5" brings its own
  // quotes. A null quantity falls back to the filled 3. An unreadable price becomes no value,
  // unlike an account amount, which becomes 0.
  const Case cases[] = {{"null", "null", "3", std::nullopt},
                        {R"("5")", R"("101.25")", "5", 101.25},
                        {R"("5")", R"("n/a")", "5", std::nullopt}};
  for (const auto& c : cases) {
    auto order = records::from_text<AlpacaOrder>(broker::order("id", "AAPL", "buy", c.qty, "3", c.filled_avg_price));
    ASSERT_TRUE(order) << order.error();
    const auto info = to_order_info(*order);
    EXPECT_EQ(info.qty, c.expected_qty);
    EXPECT_EQ(info.filled_avg_price, c.expected_price);
  }
  // Here the quantity and the price are missing altogether instead of null, and the outcome is the
  // same: the filled "0" stands in and the price is written as null.
  auto missing_price = records::from_text<AlpacaOrder>(
      R"({"id":"i","symbol":"S","side":"buy","filled_qty":"0","status":"new","created_at":"c"})");
  ASSERT_TRUE(missing_price) << missing_price.error();
  EXPECT_EQ(records::to_text(to_order_info(*missing_price)),
            R"({"orderId":"i","symbol":"S","side":"buy","qty":"0","status":"new","filledQty":"0","filledAvgPrice":null,"createdAt":"c"})");
}

TEST(BrokerRecords, PositionsAssetsQuotesBarsAndClock) {
  auto position = records::from_text<AlpacaPosition>(broker::position("S", "0.5", "100", "120", "60", "10", "0.0123"));
  ASSERT_TRUE(position) << position.error();
  // The broker's fraction is passed on as it is: 0.0123 is not multiplied into 1.23.
  EXPECT_EQ(to_position_info(*position).unrealized_pl_percent, 0.0123);

  // The asset class is left out, which is allowed and gives an empty text.
  auto asset = records::from_text<AlpacaAsset>(
      R"({"symbol":"A","name":"N","exchange":"E","tradable":true,"fractionable":false,"shortable":true})");
  ASSERT_TRUE(asset) << asset.error();
  EXPECT_EQ(records::to_text(to_asset_out(*asset)),
            R"({"symbol":"A","name":"N","assetClass":"","exchange":"E","tradable":true,"fractionable":false,"shortable":true})");

  auto short_keys = records::from_text<StockQuoteResponse>(R"({"symbol":"X","quote":{"bp":10,"ap":10.5,"t":"now"}})");
  auto long_keys = records::from_text<StockQuoteResponse>(R"({"quote":{"bid_price":10,"ask_price":10.5,"timestamp":"now"}})");
  ASSERT_TRUE(short_keys && long_keys);
  // Short and long key names must lead to the same quote.
  EXPECT_EQ(records::to_text(to_quote_info("X", short_keys->quote)), records::to_text(to_quote_info("X", long_keys->quote)));
  const auto quote = to_quote_info("X", short_keys->quote);
  // The middle is (10 + 10.5) / 2 = 10.25 and the spread 10.5 - 10 = 0.5.
  EXPECT_EQ(quote.mid_price, 10.25);
  EXPECT_EQ(quote.spread, 0.5);
  // A bid of 11 above an ask of 10 gives a spread of -1, which is kept and not raised to zero.
  EXPECT_LT(to_quote_info("X", {11, 10, "t"}).spread, 0);
  // The bid is given under both of its names, which counts as the same field twice and is refused.
  EXPECT_FALSE(records::from_text<StockQuoteResponse>(R"({"quote":{"bp":1,"bid_price":1,"ap":2,"t":"t"}})"));
  // The two quotes read alike; each names its own record.
  auto crypto = records::from_json<CryptoQuoteResponse>(nlohmann::json::parse(R"({"quotes":{"BTC/USD":{"bp":1,"ap":2,"t":"t"}}})"));
  ASSERT_TRUE(crypto) << crypto.error();
  EXPECT_EQ(to_quote_info("BTC/USD", crypto->quotes.at("BTC/USD")).mid_price, 1.5);
  // A record may also arrive as an array of its fields in order, so this one is refused for having
  // two of three and not for being an array.
  EXPECT_EQ(records::from_json<CryptoQuoteResponse>(nlohmann::json::parse(R"({"quotes":{"BTC/USD":[1,2]}})")).error(),
            "invalid length 2, expected struct CryptoQuote with 3 elements");
  EXPECT_EQ(records::from_json<StockQuoteResponse>(nlohmann::json::parse(R"({"quote":"x"})")).error(),
            "invalid type: string \"x\", expected struct StockQuoteData");

  // The symbol appears twice and the later list replaces the earlier one, so a single bar remains,
  // t2 with volume 7. Its lists are not joined.
  auto bars = records::from_text<StockBarResponse>(
      R"({"bars":{"A":[{"t":"t1","o":1,"h":2,"l":0.5,"c":1.5,"v":10}],"A":[{"t":"t2","o":1,"h":2,"l":0.5,"c":1.5,"v":7,"n":3,"vw":1.2}]},"next_page_token":null})");
  ASSERT_TRUE(bars) << bars.error();
  ASSERT_EQ(bars->bars.at("A").size(), 1u);
  EXPECT_EQ(records::to_text(bars->bars.at("A")[0]),
            R"({"timestamp":"t2","open":1.0,"high":2.0,"low":0.5,"close":1.5,"volume":7,"tradeCount":3,"vwap":1.2})");
  // A volume has to be a whole number of zero or more; it is neither rounded nor clamped.
  for (const char* volume : {"1.5", "-1"}) {
    EXPECT_FALSE(records::from_text<StockBarResponse>(std::string(R"({"bars":{"A":[{"t":"t","o":1,"h":1,"l":1,"c":1,"v":)") +
                                                      volume + "}]}}"))
        << volume;
  }

  auto snake = records::from_text<MarketClock>(broker::clock(true));
  ASSERT_TRUE(snake) << snake.error();
  EXPECT_EQ(records::to_text(*snake),
            R"({"timestamp":"2026-01-02T10:00:00-05:00","isOpen":true,"nextOpen":"2026-01-05T09:30:00-05:00","nextClose":"2026-01-02T16:00:00-05:00"})");
}

TEST(BrokerRecords, OrderBodiesWriteOnlyWhatIsGiven) {
  // With only a symbol given, the side, type and time in force fall back to buy, market and gtc,
  // and the unset amounts leave no keys behind.
  EXPECT_EQ(order_request_body({.symbol = "AAPL"}),
            R"({"symbol":"AAPL","side":"buy","type":"market","time_in_force":"gtc"})");
  EXPECT_EQ(order_request_body({.symbol = "AAPL", .qty = 1.0, .side = OrderSide::sell, .type = OrderType::limit,
                                .time_in_force = TimeInForce::fok, .limit_price = 10.25, .stop_price = 0.5}),
            R"({"symbol":"AAPL","qty":"1","side":"sell","type":"limit","time_in_force":"fok","limit_price":"10.25","stop_price":"0.5"})");
  // Amounts are written in plain digits at any size: 1e21 becomes a 1 with 21 zeros and a
  // millionth becomes 0.000001, never an exponent.
  EXPECT_EQ(order_request_body({.symbol = "X", .notional = 1e21}),
            R"({"symbol":"X","notional":"1000000000000000000000","side":"buy","type":"market","time_in_force":"gtc"})");
  EXPECT_EQ(order_request_body({.symbol = "X", .qty = 0.000001}),
            R"({"symbol":"X","qty":"0.000001","side":"buy","type":"market","time_in_force":"gtc"})");
}

}  // namespace
}  // namespace kestrune::commands::trading
