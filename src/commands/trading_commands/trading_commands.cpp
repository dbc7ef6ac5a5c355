#include "commands/trading_commands/trading_commands.h"

#include "records/records.h"
#include "state/app_state.h"
#include "tool_error/unicode_case.h"

namespace kestrune::commands::trading_commands {
namespace {

using trading::OrderSide;
using trading::OrderType;
using trading::TimeInForce;

template <class E>
std::optional<E> named_value(const std::string& text) {
  auto value = records::from_json<E>(nlohmann::json(text));
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace

Result<trading::OrderInfo> submit_order(const state::AppState& state, const OrderEntry& entry) {
  auto client = trading::client_from_state(state);
  if (!client) return std::unexpected(client.error());

  const std::string lowered = tool_error::unicode_lower(entry.side);
  if (lowered != "buy" && lowered != "sell") {
    return std::unexpected("Invalid side: " + entry.side + ". Must be 'buy' or 'sell'");
  }
  const OrderSide side = lowered == "buy" ? OrderSide::buy : OrderSide::sell;
  const std::string type_text = entry.order_type.value_or("market");
  const auto type = named_value<OrderType>(type_text);
  if (!type) return std::unexpected("Invalid order type: " + type_text);
  const std::string tif_text = entry.time_in_force.value_or("day");
  const auto time_in_force = named_value<TimeInForce>(tif_text);
  if (!time_in_force) return std::unexpected("Invalid time_in_force: " + tif_text);
  if (*type == OrderType::limit && !entry.limit_price) return std::unexpected("Limit orders require a limit_price");
  if (!entry.qty && !entry.notional) return std::unexpected("Must specify either qty or notional amount");
  // The command takes no stop price, so a stop order could only reach the broker incomplete.
  if (*type == OrderType::stop || *type == OrderType::stop_limit) {
    return std::unexpected("Stop orders need a stop price, which this command does not take");
  }

  // The order goes out as the user chose it: its type, its time in force and, for a limit
  // order, its limit price also when it is given by amount.
  trading::OrderRequest order{.symbol = entry.symbol, .side = side, .type = *type, .time_in_force = *time_in_force};
  if (entry.qty) {
    order.qty = entry.qty;
  } else {
    order.notional = entry.notional;
  }
  if (*type == OrderType::limit) order.limit_price = entry.limit_price;
  return trading::post_order(*client, order);
}

std::string set_mode(state::AppState& state, bool paper) {
  if (state.trading_paper) state.trading_paper->set(paper);
  return paper ? "Switched to PAPER trading mode" : "Switched to LIVE trading mode \u2014 real money!";
}

Result<trading::AccountInfo> verify_credentials(const state::AppState& state) {
  // The same construction, order and texts as every other command's client.
  auto client = trading::client_from_state(state);
  if (!client) return std::unexpected(client.error());
  return trading::get_account(*client);
}

}  // namespace kestrune::commands::trading_commands
