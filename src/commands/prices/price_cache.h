#pragma once
// What the rest of the program asks of the price state: the summary text for agents and widgets,
// one ticker's cached price, the feed status, and the cache file that keeps prices for an hour
// across restarts ("prices.json" in ".kestrune-app" of HOME).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/prices/price_state.h"
#include "records/records.h"

namespace kestrune::commands::prices {

struct PriceInfo {
  std::string symbol;
  double price_usd = 0;
  double change_24h = 0;
  bool is_stale = false;
  std::uint64_t age_secs = 0;
};
inline auto describe(records::For<PriceInfo> r) {
  return r.record("CachedPriceInfo", r.required("symbol", &PriceInfo::symbol),
                  r.required("priceUsd", &PriceInfo::price_usd), r.required("change24h", &PriceInfo::change_24h),
                  r.required("isStale", &PriceInfo::is_stale), r.required("ageSecs", &PriceInfo::age_secs));
}

struct PersistedPrice {
  std::string symbol;
  double price_usd = 0;
  double change_24h = 0;
  std::uint64_t unix_secs = 0;
};
inline auto describe(records::For<PersistedPrice> r) {
  return r.record("PersistedPrice", r.required("symbol", &PersistedPrice::symbol),
                  r.required("price_usd", &PersistedPrice::price_usd),
                  r.required("change_24h", &PersistedPrice::change_24h),
                  r.required("unix_secs", &PersistedPrice::unix_secs));
}
struct PersistedPrices {
  std::uint32_t version = 1;
  std::vector<PersistedPrice> prices;
};
inline auto describe(records::For<PersistedPrices> r) {
  return r.record("PersistedPrices", r.required("version", &PersistedPrices::version),
                  r.required("prices", &PersistedPrices::prices));
}

std::string price_summary_text(const std::optional<std::vector<std::string>>& symbols);
double get_cached_price(const std::string& symbol);
std::optional<PriceInfo> get_cached_price_info(const std::string& symbol);
std::string get_price_feed_status();
std::string initialize_price_cache();

std::optional<std::filesystem::path> prices_file_path();
void save_persisted_prices(const std::map<std::string, CachedPrice>& prices);

}  // namespace kestrune::commands::prices
