// The price state's answers, the summary text and the cache file, on a clock the test drives.
#include "commands/prices/price_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/price_test_clock.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::prices {
namespace {

using std::chrono::seconds;

// Each test gets its own HOME and a clock it moves by hand, so the cache file and the ages depend
// on neither the machine nor real time. The prices themselves live in state shared through free
// functions: what put stores is what the getters, the summary and the save see.
class PriceCache : public ::testing::Test {
 protected:
  testing::TempFolder home;
  testing::ScopedEnv env;
  testing::PriceTestClock clock;

  void SetUp() override { env.set("HOME", home.str()); }
  // Writes straight into the shared state and dates the entry back from the test clock, so an age
  // of 61 seconds needs no waiting. The lock is a temporary and is released at the end of the
  // statement.
  void put(const std::string& ticker, double price, double change, seconds age = seconds(0)) {
    lock_price_state()->prices[ticker] = {price, change, clock.mono - age};
  }
  std::string file_text() {
    // The path is an optional that is empty without HOME, so this needs HOME set. A file that
    // can't be opened reads as empty text.
    std::ifstream in(*prices_file_path());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void write_file(const std::string& text) {
    // An output stream creates the file but not its folders. The stream below is a temporary, so
    // the text is flushed and closed before the next load.
    std::filesystem::create_directories(prices_file_path()->parent_path());
    std::ofstream(*prices_file_path()) << text;
  }
};

TEST_F(PriceCache, BeforeAnyRefreshNothingIsCached) {
  EXPECT_EQ(get_price_feed_status(), "offline");
  EXPECT_EQ(price_summary_text(std::nullopt), "Feed: OFFLINE\nNo prices cached. Try refreshing.");
  // A missing symbol answers 0 here but an empty optional below, so a caller that must tell
  // missing from zero needs the second getter.
  EXPECT_EQ(get_cached_price("BTC"), 0);
  EXPECT_FALSE(get_cached_price_info("BTC"));
  EXPECT_EQ(records::to_text(get_cached_price_info("BTC")), "null");
}

TEST_F(PriceCache, SummaryLinesFollowTheTrackedOrderAndStaleness) {
  // Stored out of order on purpose: BTC still prints first. The ages sit on either side of the
  // limit, 60 seconds being fresh and 61 stale. XYZ is cached but not tracked, so no summary shows
  // it.
  put("ETH", 3120, -0.42, seconds(61));
  put("BTC", 67234.5, 1.27, seconds(60));
  put("SOL", 150, 0);
  put("XYZ", 1, 1);
  lock_price_state()->feed_status = FeedStatus::live;
  EXPECT_EQ(price_summary_text(std::nullopt),
            "Feed: LIVE\nBTC: $67234.50 (+1.27%)\nETH: $3120.00 (-0.42%) (stale)\nSOL: $150.00 (+0.00%)");
  EXPECT_EQ(price_summary_text(std::vector<std::string>{"btc", "xyz"}), "Feed: LIVE\nBTC: $67234.50 (+1.27%)");
  // An empty list selects nothing, while nullopt above selects every tracked symbol; the two must
  // not be merged.
  EXPECT_EQ(price_summary_text(std::vector<std::string>{}), "Feed: LIVE\nNo prices cached. Try refreshing.");
  EXPECT_EQ(price_summary_text(std::vector<std::string>{"XYZ"}), "Feed: LIVE\nNo prices cached. Try refreshing.");

  const auto info = get_cached_price_info("eth");
  ASSERT_TRUE(info);
  EXPECT_EQ(records::to_text(*info), R"({"symbol":"ETH","priceUsd":3120.0,"change24h":-0.42,"isStale":true,"ageSecs":61})");
  EXPECT_FALSE(get_cached_price_info("btc")->is_stale);
  EXPECT_EQ(get_cached_price("sol"), 150);
}

TEST_F(PriceCache, TheFileKeepsPricesForAnHour) {
  put("BTC", 100, 1, seconds(10));
  // The guard lives until the semicolon, so the state stays locked while the file is written.
  save_persisted_prices(lock_price_state()->prices);
  // The file holds wall time instead of an age: the clock reads 1800000000 and the entry is 10
  // seconds old, which gives 1799999990.
  EXPECT_EQ(file_text(), "{\n  \"version\": 1,\n  \"prices\": [\n    {\n      \"symbol\": \"BTC\",\n      \"price_usd\": 100.0,\n"
                         "      \"change_24h\": 1.0,\n      \"unix_secs\": 1799999990\n    }\n  ]\n}");
  // Emptying the memory leaves the file as the one source of BTC. Its 10 seconds at saving count
  // on top of the time that passes next.
  reset_price_state();
  clock.advance(seconds(3590));  // 3600 seconds old: kept
  EXPECT_EQ(initialize_price_cache(), "Loaded 1 cached prices from disk");
  EXPECT_EQ(get_price_feed_status(), "cached");
  EXPECT_EQ(get_cached_price_info("BTC")->age_secs, 3600u);
  clock.advance(seconds(1));  // 3601: dropped, and the cache stays as it is
  // ETH is in memory and not in the file, so it would vanish if a load cleared the state before
  // finding nothing to keep.
  lock_price_state()->prices["ETH"] = {5, 0, clock.mono};
  EXPECT_EQ(initialize_price_cache(), "Loaded 0 cached prices from disk");
  EXPECT_EQ(get_cached_price("ETH"), 5);
}

TEST_F(PriceCache, BadFilesLoadNothing) {
  // Decoding is all or nothing: in the last text a complete BTC entry is lost because the ETH
  // entry beside it lacks its fields.
  const std::string bad[] = {
      "", "not json", R"({"prices":[]})",
      R"({"version":1,"prices":[{"symbol":"BTC","price_usd":1,"change_24h":0}]})",
      R"({"version":1,"prices":[{"symbol":"BTC","price_usd":1,"change_24h":0,"unix_secs":1800000000},{"symbol":"ETH"}]})",
  };
  for (const auto& text : bad) {
    write_file(text);
    EXPECT_EQ(initialize_price_cache(), "Loaded 0 cached prices from disk") << text;
  }
  EXPECT_EQ(get_price_feed_status(), "offline");
  // A file from the future counts as fresh; a later entry of the same symbol wins; extra members are ignored.
  write_file(R"({"version":7,"extra":true,"prices":[{"symbol":"BTC","price_usd":1,"change_24h":0,"unix_secs":1900000000},
                {"symbol":"BTC","price_usd":2,"change_24h":0,"unix_secs":1800000000,"x":1}]})");
  // Two entries of one symbol count as one. Version 7 loads although saving writes 1: the member
  // must be present, but its value is not held to 1.
  EXPECT_EQ(initialize_price_cache(), "Loaded 1 cached prices from disk");
  EXPECT_EQ(get_cached_price("BTC"), 2);
  env.unset("HOME");
  EXPECT_FALSE(prices_file_path());
  EXPECT_EQ(initialize_price_cache(), "Loaded 0 cached prices from disk");
}

TEST_F(PriceCache, AnEmptyCacheSavesAnEmptyList) {
  save_persisted_prices({});
  EXPECT_EQ(file_text(), "{\n  \"version\": 1,\n  \"prices\": []\n}");
}

TEST_F(PriceCache, AHolderThatThrowsLeavesTheStateUsable) {
  try {
    // Declared inside the try block, so unwinding releases the lock before the getter below asks
    // for it. The price written before the throw is kept.
    auto state = lock_price_state();
    state->prices["BTC"] = {1, 0, clock.mono};
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(get_cached_price("BTC"), 1);  // warns "Mutex was poisoned, recovering" and goes on
}

}  // namespace
}  // namespace kestrune::commands::prices
