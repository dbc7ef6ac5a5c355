// The price service client against a loopback service speaking its simple-price and market-chart
// answers, with the request gate on a clock the test drives.
#include "commands/prices/price_client.h"

#include <gtest/gtest.h>

#include "commands/prices/price_cache.h"
#include "fakes/fake_server.h"
#include "support/price_test_clock.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::prices {
namespace {

using fakes::Reply;
using std::chrono::seconds;

class PriceClient : public ::testing::Test {
 protected:
  fakes::FakeServer service;
  testing::TempFolder home;
  testing::ScopedEnv env;
  testing::PriceTestClock clock;
  // The service address is shared by the whole process. This initialiser runs before SetUp
  // replaces it, and TearDown puts it back so that later tests don't call a server that has gone.
  std::string saved = price_service_base();

  void SetUp() override {
    env.set("HOME", home.str());
    set_price_service_base(service.base_url());
  }
  void TearDown() override { set_price_service_base(saved); }
};

TEST_F(PriceClient, ARefreshStoresPositivePricesOnlyAndSaves) {
  // Replies are handed out in order, one per request. In the first, bitcoin and dogecoin qualify;
  // ethereum is zero, solana has no usd member and tron is negative.
  service.on("GET", "/api/v3/simple/price",
             {Reply::json(200, R"({"bitcoin":{"usd":43000.456,"usd_24h_change":-1.234},"ethereum":{"usd":0},
                                   "solana":{"usd_24h_change":2},"dogecoin":{"usd":0.1},"tron":{"usd":-1}})"),
              Reply::json(200, "{}")});
  lock_price_state()->prices["ETH"] = {2500, 1, clock.mono};
  auto first = fetch_simple_prices();
  ASSERT_TRUE(first) << first.error();
  // The answer holds what this refresh brought, so the older ETH entry is absent here though it
  // stays in the cache. Prices are not rounded.
  EXPECT_EQ(*first, (PriceMap{{"BTC", 43000.456}, {"DOGE", 0.1}}));
  EXPECT_EQ(get_cached_price("ETH"), 2500);  // a zero price keeps the older entry
  // The reply gave dogecoin no 24-hour change, and a missing change is stored as 0 without
  // rejecting the price.
  EXPECT_EQ(get_cached_price_info("DOGE")->change_24h, 0);
  EXPECT_EQ(get_price_feed_status(), "live");
  // One request covers the thirteen tracked coins under the service's own ids, with the commas
  // left unescaped.
  EXPECT_EQ(service.requests_to("GET", "/api/v3/simple/price")[0].target,
            "/api/v3/simple/price?ids=bitcoin,ethereum,solana,matic-network,litecoin,dogecoin,tron,cardano,ripple,"
            "avalanche-2,binancecoin,polkadot,chainlink&vs_currencies=usd&include_24hr_change=true");
  EXPECT_EQ(service.requests()[0].header("User-Agent"), "KestruneApp/1.0");
  EXPECT_TRUE(std::filesystem::exists(*prices_file_path()));
  // An empty object is a valid answer: the result is an empty map, not the cached prices, and the
  // feed still counts as live.
  EXPECT_TRUE(fetch_simple_prices()->empty());
  EXPECT_EQ(get_price_feed_status(), "live");
}

TEST_F(PriceClient, FailuresAnswerTheCacheWhateverItsAge) {
  // Six replies for the six refreshes made before the address changes, so adding or moving a call
  // shifts every expectation after it.
  service.on("GET", "/api/v3/simple/price",
             {Reply::json(429, "{}"), Reply::json(500, "{}"), Reply::text(200, "<html>"), Reply::json(200, "[]"),
              Reply::json(200, "null"), Reply::json(429, "{}")});
  // The cache is still empty, so there is nothing to fall back on and the failure itself becomes
  // the answer.
  EXPECT_EQ(fetch_simple_prices().error(), "Rate limited by CoinGecko and no cached data available");
  EXPECT_EQ(fetch_simple_prices().error(), "CoinGecko API error: 500 Internal Server Error");
  EXPECT_EQ(fetch_simple_prices().error(), "Parse error: 200 OK: the answer was not understood (an HTML page)");
  // JSON that is no object holds no prices: no live feed without them.
  EXPECT_EQ(fetch_simple_prices().error(), "Parse error: 200 OK: the answer was not understood (unexpected JSON)");
  EXPECT_EQ(fetch_simple_prices().error(), "Parse error: 200 OK: the answer was not understood (unexpected JSON)");
  EXPECT_NE(get_price_feed_status(), "live");
  // Ten hours is far past both the staleness mark and the hour a saved price is kept, yet the
  // sixth reply, a 429, is still answered with this entry.
  lock_price_state()->prices["BTC"] = {1, 0, clock.mono - std::chrono::hours(10)};
  EXPECT_EQ(*fetch_simple_prices(), (PriceMap{{"BTC", 1}}));
  EXPECT_EQ(get_price_feed_status(), "offline");  // a refresh answered from the cache changes nothing
  // Nothing is expected to listen there, so the connection fails. That takes the same fallback as
  // a bad status, until the reset below empties the cache and the error shows.
  set_price_service_base("http://127.0.0.1:1");
  EXPECT_EQ(*fetch_simple_prices(), (PriceMap{{"BTC", 1}}));
  reset_price_state();
  EXPECT_TRUE(fetch_simple_prices().error().starts_with("Network error: "));
}

TEST_F(PriceClient, HistoryPointsAndItsFailures) {
  // The order matters again: one reply for each dogecoin call below, from the three points to the
  // HTML page.
  service.on("GET", "/api/v3/coins/dogecoin/market_chart",
             {Reply::json(200, R"({"prices":[[1700000000999,0.1],[-5,0.2],[1,0.3,9]],"market_caps":[]})"),
              Reply::json(200, R"({"prices":[]})"), Reply::json(429, "{}"), Reply::json(404, "{}"),
              Reply::json(200, R"({"total_volumes":[]})"),
              Reply::text(200, "<!doctype html><html></html>", "text/html")});
  service.on("GET", "/api/v3/coins/matic-network/market_chart", Reply::json(200, R"({"prices":[]})"));
  auto points = fetch_price_history("doge", "7");
  ASSERT_TRUE(points) << points.error();
  ASSERT_EQ(points->size(), 3u);
  // The service sends milliseconds and the record holds whole seconds, rounded down: 1700000000999
  // becomes 1700000000.
  EXPECT_EQ((*points)[0].timestamp, 1700000000u);
  // The field is unsigned, so -5 is held at 0 and does not wrap to a huge time. The third point's
  // 1 millisecond also becomes 0, and its extra element 9 is ignored.
  EXPECT_EQ((*points)[1].timestamp, 0u);
  EXPECT_EQ(records::to_text(*points), R"([{"timestamp":1700000000,"price":0.1},{"timestamp":0,"price":0.2},{"timestamp":0,"price":0.3}])");
  EXPECT_TRUE(fetch_price_history("DOGE", "max")->empty());
  // History has no cached fallback, so a 429 reaches the caller as an error at once.
  EXPECT_EQ(fetch_price_history("DOGE", "1").error(), "Rate limited by CoinGecko. Please wait a moment and try again.");
  EXPECT_EQ(fetch_price_history("DOGE", "1").error(), "CoinGecko API error: 404 Not Found");
  // A reply that is not the record: its status and that it was not understood, never the decoder's
  // words.
  EXPECT_EQ(fetch_price_history("DOGE", "1").error(),
            "Parse error: 200 OK: the answer was not understood (unexpected JSON)");
  EXPECT_EQ(fetch_price_history("DOGE", "1").error(),
            "Parse error: 200 OK: the answer was not understood (an HTML page)");
  // The days text is escaped, & to %26 and = to %3D, so it stays one parameter and can't add a
  // second. The empty list that comes back is still a success.
  EXPECT_TRUE(fetch_price_history("POL", "1&x=y"));
  EXPECT_EQ(service.requests_to("GET", "/api/v3/coins/matic-network/market_chart")[0].target,
            "/api/v3/coins/matic-network/market_chart?vs_currency=usd&days=1%26x%3Dy");
  // Comparing the counts shows that an unknown symbol is refused before a request goes out. The
  // message repeats the symbol as the caller typed it.
  const auto before = service.requests().size();
  EXPECT_EQ(fetch_price_history("Doge2", "1").error(), "Unsupported symbol: Doge2");
  EXPECT_EQ(service.requests().size(), before);
}

TEST_F(PriceClient, TheGateSpacesRequestsThreeSecondsApart) {
  wait_for_rate_limit();  // the first passes at once
  clock.advance(seconds(1));
  wait_for_rate_limit();  // one second later: waits two
  clock.advance(seconds(5));
  wait_for_rate_limit();  // five seconds later: no wait
  // Passing without a wait records nothing, so three calls leave one entry: the 3-second spacing
  // less the 1 second already gone is 2.
  ASSERT_EQ(clock.waits.size(), 1u);
  EXPECT_EQ(clock.waits[0], seconds(2));
  // Symbols match in any letter case; one without an id gives an empty optional, not a guess.
  EXPECT_EQ(coingecko_id("Btc"), "bitcoin");
  EXPECT_EQ(coingecko_id("pol"), "matic-network");
  EXPECT_FALSE(coingecko_id("USDT"));
}

}  // namespace
}  // namespace kestrune::commands::prices
