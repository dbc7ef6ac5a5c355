#pragma once
// The process's one price state: the last known price of every tracked ticker, the feed status
// and the time of the last request to the price service, behind one lock. A holder that throws
// leaves the state marked damaged; every later lock warns and goes on with the state as it is.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::commands::prices {

inline constexpr std::array<std::string_view, 13> TRACKED_SYMBOLS = {
    "BTC", "ETH", "SOL", "MATIC", "LTC", "DOGE", "TRX", "ADA", "XRP", "AVAX", "BNB", "DOT", "LINK"};

using MonoTime = std::chrono::steady_clock::time_point;

enum class FeedStatus { live, cached, offline };

struct CachedPrice {
  double price_usd = 0;
  double change_24h = 0;
  MonoTime fetched_at{};
};

struct PriceState {
  std::optional<MonoTime> last_request;
  std::map<std::string, CachedPrice> prices;
  FeedStatus feed_status = FeedStatus::offline;
};

// The clocks the cache reads and the request gate sleeps on; tests drive their own.
struct PriceClock {
  std::function<MonoTime()> monotonic_now;
  std::function<std::uint64_t()> unix_seconds;  // 0 before the epoch
  std::function<void(std::chrono::nanoseconds)> sleep_for;
};
PriceClock system_price_clock();
PriceClock price_clock();
void set_price_clock(PriceClock clock);

class PriceStateLock {
 public:
  PriceStateLock();
  ~PriceStateLock();
  PriceStateLock(const PriceStateLock&) = delete;
  PriceStateLock& operator=(const PriceStateLock&) = delete;

  PriceState& operator*() { return *state_; }
  PriceState* operator->() { return state_; }

 private:
  std::unique_lock<std::mutex> lock_;
  PriceState* state_;
  int exceptions_at_entry_;
};

inline PriceStateLock lock_price_state() { return {}; }
// Back to the state at start, damage included (tests).
void reset_price_state();

// Whole seconds from `fetched_at` to `now`, 0 when the clock reads earlier.
std::uint64_t age_secs(MonoTime fetched_at, MonoTime now);
inline bool is_stale(std::uint64_t age) { return age > 60; }

}  // namespace kestrune::commands::prices
