#pragma once
// Current prices of the tracked tickers and one ticker's history from the price service's
// public interface. Every request waits at one gate that spaces requests 3 seconds apart; a good
// refresh updates the price state and saves the cache file.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::prices {

struct PricePoint {
  std::uint64_t timestamp = 0;  // seconds since the epoch
  double price = 0;
};
inline auto describe(records::For<PricePoint> r) {
  return r.record("PricePoint", r.required("timestamp", &PricePoint::timestamp), r.required("price", &PricePoint::price));
}

// The price service's base address: a setting, scheme and host without a trailing slash.
std::string price_service_base();
void set_price_service_base(std::string base);

std::optional<std::string> coingecko_id(const std::string& ticker);
void wait_for_rate_limit();

using PriceMap = std::map<std::string, double>;
std::expected<PriceMap, std::string> fetch_simple_prices();
std::expected<std::vector<PricePoint>, std::string> fetch_price_history(const std::string& symbol,
                                                                        const std::string& days);

// The market-chart reply: [time in milliseconds, price] pairs.
struct MarketData {
  std::vector<std::vector<double>> prices;
};
inline auto describe(records::For<MarketData> r) {
  return r.record("CoinGeckoMarketData", r.required("prices", &MarketData::prices));
}

}  // namespace kestrune::commands::prices
