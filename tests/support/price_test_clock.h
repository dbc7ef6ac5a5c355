#pragma once
// A clock for the price state that a test drives: the gate's sleeps move it forward instead of
// waiting, and each wait is kept. Installed for the test's life; the state starts afresh.

#include <chrono>
#include <vector>

#include "commands/prices/price_state.h"

namespace kestrune::testing {

struct PriceTestClock {
  commands::prices::MonoTime mono = commands::prices::MonoTime{} + std::chrono::hours(100);
  std::uint64_t unix = 1'800'000'000;
  std::vector<std::chrono::nanoseconds> waits;

  PriceTestClock() {
    commands::prices::reset_price_state();
    commands::prices::set_price_clock({[this] { return mono; }, [this] { return unix; },
                                       [this](std::chrono::nanoseconds wait) {
                                         waits.push_back(wait);
                                         mono += wait;
                                       }});
  }
  ~PriceTestClock() {
    commands::prices::set_price_clock(commands::prices::system_price_clock());
    commands::prices::reset_price_state();
  }
  void advance(std::chrono::seconds by) {
    mono += by;
    unix += static_cast<std::uint64_t>(by.count());
  }
};

}  // namespace kestrune::testing
