#pragma once
// The page's trading commands: each builds a broker client from the state and makes one call;
// only order entry checks its arguments and only the mode switch changes state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/trading/alpaca_client.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::trading_commands {

using trading::Result;

struct OrderEntry {
  std::string symbol;
  std::string side;
  std::optional<double> qty;
  std::optional<double> notional;
  std::optional<std::string> order_type;
  std::optional<double> limit_price;
  std::optional<std::string> time_in_force;
};
inline auto describe(records::For<OrderEntry> r) {
  using O = OrderEntry;
  return r.record("SubmitOrderArgs", r.required("symbol", &O::symbol), r.required("side", &O::side),
                  r.defaulted("qty", &O::qty), r.defaulted("notional", &O::notional),
                  r.defaulted("orderType", &O::order_type), r.defaulted("limitPrice", &O::limit_price),
                  r.defaulted("timeInForce", &O::time_in_force));
}

Result<trading::OrderInfo> submit_order(const state::AppState& state, const OrderEntry& entry);
std::string set_mode(state::AppState& state, bool paper);
Result<trading::AccountInfo> verify_credentials(const state::AppState& state);

}  // namespace kestrune::commands::trading_commands
