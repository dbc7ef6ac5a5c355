#pragma once
// One price bar as the broker's market-data interface sends it: long keys or the broker's short
// aliases, never both for one field.

#include <cstdint>
#include <string>

#include "records/records.h"

namespace kestrune::commands::trading {

struct StockBar {
  std::string timestamp;
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  std::uint64_t volume = 0;
  std::uint64_t trade_count = 0;
  double vwap = 0;
};

inline auto describe(records::For<StockBar> r) {
  return r.record("StockBar", r.required("timestamp", &StockBar::timestamp).alias("t"),
                  r.required("open", &StockBar::open).alias("o"), r.required("high", &StockBar::high).alias("h"),
                  r.required("low", &StockBar::low).alias("l"), r.required("close", &StockBar::close).alias("c"),
                  r.required("volume", &StockBar::volume).alias("v"),
                  r.defaulted("tradeCount", &StockBar::trade_count).alias("n"),
                  r.defaulted("vwap", &StockBar::vwap).alias("vw"));
}

}  // namespace kestrune::commands::trading
