/*
 * Holds the process-wide price state and the replaceable clock, each behind its own mutex, so the
 * clock can be read with or without the state locked. The state is reached through a guard object
 * that also notes when its holder leaves by an exception.
 */
#include "commands/prices/price_state.h"

#include <exception>
#include <thread>

#include "base/logger.h"

namespace kestrune::commands::prices {
namespace {

struct Shared {
  std::mutex mutex;
  PriceState state;
  bool damaged = false;
};

Shared& shared() {
  static Shared instance;
  return instance;
}

std::mutex clock_mutex;
// Callers must hold clock_mutex while they use the returned reference.
PriceClock& clock_cell() {
  static PriceClock clock = system_price_clock();
  return clock;
}

}  // namespace

PriceClock system_price_clock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [] {
            const auto since = std::chrono::system_clock::now().time_since_epoch();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
            return seconds > 0 ? static_cast<std::uint64_t>(seconds) : std::uint64_t{0};
          },
          [](std::chrono::nanoseconds wait) { std::this_thread::sleep_for(wait); }};
}

PriceClock price_clock() {
  std::lock_guard lock(clock_mutex);
  return clock_cell();
}

void set_price_clock(PriceClock clock) {
  std::lock_guard lock(clock_mutex);
  clock_cell() = std::move(clock);
}

// `lock_` is the first member and so is initialised first: the mutex is already held when the
// damage flag is read.
PriceStateLock::PriceStateLock()
    : lock_(shared().mutex), state_(&shared().state), exceptions_at_entry_(std::uncaught_exceptions()) {
  if (shared().damaged) base::logger_for("kestrune_lib::commands::prices")->warn("Mutex was poisoned, recovering");
}

// Counts are compared because a guard may be created while another exception is already unwinding:
// 1 at entry and 1 at exit is no damage. The body runs before `lock_` is released, so the flag is
// written under the mutex.
PriceStateLock::~PriceStateLock() {
  if (std::uncaught_exceptions() > exceptions_at_entry_) shared().damaged = true;
}

void reset_price_state() {
  std::lock_guard lock(shared().mutex);
  shared().state = PriceState{};
  shared().damaged = false;
}

// Fractions are dropped, so 60.9 seconds count as 60 and are not yet stale.
std::uint64_t age_secs(MonoTime fetched_at, MonoTime now) {
  if (now < fetched_at) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - fetched_at).count());
}

}  // namespace kestrune::commands::prices
