/*
 * Answers price questions from the shared price state and carries that state across restarts in a
 * JSON file. Readers take the state lock, look up the upper-cased ticker and judge staleness from
 * the entry's age. Loading and saving translate between the monotonic times held in memory and the
 * epoch seconds on disk, since a monotonic reading means nothing to another process run. The save
 * function works on a map handed to it and takes no state lock.
 */
#include "commands/prices/price_cache.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "shell/plugins/atomic_file.h"
#include "tool_error/unicode_case.h"

namespace kestrune::commands::prices {
namespace {

std::string two_decimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

std::string_view summary_spelling(FeedStatus status) {
  switch (status) {
    case FeedStatus::live: return "LIVE";
    case FeedStatus::cached: return "CACHED";
    case FeedStatus::offline: return "OFFLINE";
  }
  // Reached only by a value outside the enumerators; it reads as offline.
  return "OFFLINE";
}

}  // namespace

// No list means every tracked ticker, while an empty list matches none. The closing "No prices
// cached" line also appears when prices exist but none of the wanted tickers has one.
std::string price_summary_text(const std::optional<std::vector<std::string>>& symbols) {
  std::optional<std::vector<std::string>> wanted;
  if (symbols) {
    wanted.emplace();
    for (const auto& symbol : *symbols) wanted->push_back(tool_error::unicode_upper(symbol));
  }
  // Read before the lock is taken, so a refresh in between may store a later time; age_secs then
  // answers 0 instead of a negative age.
  const auto now = price_clock().monotonic_now();
  auto state = lock_price_state();
  std::string text = "Feed: " + std::string(summary_spelling(state->feed_status));
  bool any = false;
  // Walking the fixed array keeps the output in its order, not the map's alphabetical one, and
  // leaves out entries that are not tracked.
  for (const auto ticker : TRACKED_SYMBOLS) {
    if (wanted && std::find(wanted->begin(), wanted->end(), ticker) == wanted->end()) continue;
    const auto found = state->prices.find(std::string(ticker));
    if (found == state->prices.end()) continue;
    const auto& entry = found->second;
    // The minus sign comes from the number formatting, so only the plus is added here: 2.5 gives
    // "(+2.50%)" and -1.234 gives "(-1.23%)".
    text += "\n" + std::string(ticker) + ": $" + two_decimals(entry.price_usd) + " (" +
            (entry.change_24h >= 0 ? "+" : "") + two_decimals(entry.change_24h) + "%)";
    if (is_stale(age_secs(entry.fetched_at, now))) text += " (stale)";
    any = true;
  }
  if (!any) text += "\nNo prices cached. Try refreshing.";
  return text;
}

// Answers 0 for a ticker without an entry; get_cached_price_info tells that case apart with an
// empty optional.
double get_cached_price(const std::string& symbol) {
  const auto ticker = tool_error::unicode_upper(symbol);
  auto state = lock_price_state();
  const auto found = state->prices.find(ticker);
  return found == state->prices.end() ? 0 : found->second.price_usd;
}

std::optional<PriceInfo> get_cached_price_info(const std::string& symbol) {
  const auto ticker = tool_error::unicode_upper(symbol);
  const auto now = price_clock().monotonic_now();
  auto state = lock_price_state();
  const auto found = state->prices.find(ticker);
  if (found == state->prices.end()) return std::nullopt;
  const auto age = age_secs(found->second.fetched_at, now);
  return PriceInfo{ticker, found->second.price_usd, found->second.change_24h, is_stale(age), age};
}

std::string get_price_feed_status() {
  auto state = lock_price_state();
  switch (state->feed_status) {
    case FeedStatus::live: return "live";
    case FeedStatus::cached: return "cached";
    case FeedStatus::offline: return "offline";
  }
  return "offline";
}

std::optional<std::filesystem::path> prices_file_path() {
  const auto home = base::utf8_env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home) / ".kestrune-app" / "prices.json";
}

// Replaces the whole price map, but only when at least one entry was loaded. A missing, unreadable
// or outdated file leaves prices and feed status as they were and reports 0.
std::string initialize_price_cache() {
  std::map<std::string, CachedPrice> loaded;
  if (const auto path = prices_file_path()) {
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    if (in && (text << in.rdbuf())) {
      if (auto file = records::from_text<PersistedPrices>(text.str())) {
        const auto clock = price_clock();
        const auto mono_now = clock.monotonic_now();
        const auto unix_now = clock.unix_seconds();
        for (const auto& price : file->prices) {
          // The subtraction is unsigned, so a save time ahead of the wall clock counts as age 0
          // instead of wrapping to a huge number.
          const std::uint64_t age = price.unix_secs > unix_now ? 0 : unix_now - price.unix_secs;
          if (age > 3600) continue;
          // Moves the wall-clock age onto this process's monotonic clock. Saved at 1000 and loaded
          // at 1600, an entry is 600 seconds old and is dated 600 seconds before now, so it shows
          // as stale at once. An age of exactly 3600 is still kept.
          loaded[price.symbol] = {price.price_usd, price.change_24h, mono_now - std::chrono::seconds(age)};
        }
      }
    }
  }
  const auto count = loaded.size();
  if (count > 0) {
    auto state = lock_price_state();
    state->prices = std::move(loaded);
    state->feed_status = FeedStatus::cached;
  }
  return "Loaded " + std::to_string(count) + " cached prices from disk";
}

// Best effort: without a home directory, or when writing fails, it returns silently and the prices
// in memory are unaffected.
void save_persisted_prices(const std::map<std::string, CachedPrice>& prices) {
  const auto path = prices_file_path();
  if (!path) return;
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  const auto clock = price_clock();
  const auto mono_now = clock.monotonic_now();
  const auto unix_now = clock.unix_seconds();
  PersistedPrices file;
  for (const auto& [symbol, entry] : prices) {
    const auto age = age_secs(entry.fetched_at, mono_now);
    // The reverse of the conversion done on loading: an entry 40 seconds old at epoch second 1000
    // is written as 960. The guard keeps the unsigned difference from wrapping.
    file.prices.push_back({symbol, entry.price_usd, entry.change_24h, age > unix_now ? 0 : unix_now - age});
  }
  // Through a temporary file and a rename, so overlapping saves never leave a torn file.
  (void)shell::plugins::write_file_atomically(*path, records::to_pretty_text(file),
                                              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                  std::filesystem::perms::group_read |
                                                  std::filesystem::perms::others_read);
}

}  // namespace kestrune::commands::prices
