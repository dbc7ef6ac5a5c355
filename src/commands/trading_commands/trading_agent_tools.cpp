#include "commands/trading_commands/trading_agent_tools.h"

#include <cstdio>

#include "tools/executor.h"
#include "tools/tool_arguments.h"
#include "commands/trading/alpaca_client.h"
#include "commands/trading/portfolio_snapshot.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::trading_commands {
namespace {

namespace tools = agent::tools;

namespace args = tools::args;
namespace trading = commands::trading;
using trading::AlpacaClient;

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string first(const std::string& text, std::size_t count) { return text.substr(0, count); }

std::string mode_of(const BrokerSettings& settings) { return settings.paper ? "PAPER" : "LIVE"; }

std::string position_line(const trading::PositionInfo& p, bool full) {
  const std::string sign = p.unrealized_pl >= 0 ? "+" : "";
  std::string line = "  " + p.symbol + " | " + fixed(p.qty, 4) + " @ $" + fixed(p.avg_entry_price, 2);
  if (full) line += " \u2192 $" + fixed(p.current_price, 2);
  line += " | MV: $" + fixed(p.market_value, 2) + " | P&L: " + sign + "$" + fixed(p.unrealized_pl, 2) + " (" + sign +
          fixed(p.unrealized_pl_percent * 100, 1) + "%)\n";
  return line;
}

// A JSON integer that fits a signed 64-bit value.
std::optional<std::int64_t> integer_argument(const nlohmann::json& arguments, std::string_view key) {
  const auto& value = args::value(arguments, key);
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) return std::nullopt;
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

std::optional<double> number_argument(const nlohmann::json& arguments, std::string_view key) {
  const auto& value = args::value(arguments, key);
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::string account_text(const AlpacaClient& client, const BrokerSettings& settings) {
  auto account = trading::get_account(client);
  if (!account) return "Trading error: " + account.error();
  return mode_of(settings) + " | Cash: $" + fixed(account->cash, 2) + " | Equity: $" + fixed(account->equity, 2) +
         " | Portfolio: $" + fixed(account->portfolio_value, 2) + " | Buying Power: $" +
         fixed(account->buying_power, 2) + " | Day Trades: " + std::to_string(account->daytrade_count);
}

std::string portfolio_text(const AlpacaClient& client, const BrokerSettings& settings) {
  auto [account, positions] = trading::portfolio_snapshot(client);
  if (!account) return "Trading error: " + account.error();
  if (!positions) return "Trading error: " + positions.error();
  std::string out = mode_of(settings) + " | Cash: $" + fixed(account->cash, 2) + " | Equity: $" +
                    fixed(account->equity, 2) + " | Buying Power: $" + fixed(account->buying_power, 2) + "\n";
  if (positions->empty()) return out + "No open positions.";
  out += std::to_string(positions->size()) + " positions:\n";
  for (const auto& position : *positions) out += position_line(position, false);
  return out;
}

std::string place_order(const nlohmann::json& arguments, const AlpacaClient& client, const BrokerSettings& settings) {
  const auto symbol = args::text(arguments, "symbol");
  const auto side = args::text(arguments, "side", "buy");
  const auto qty = number_argument(arguments, "qty");
  const auto notional = number_argument(arguments, "notional");
  const auto order_type = args::text(arguments, "order_type", "market");
  const auto limit_price = number_argument(arguments, "limit_price");
  const auto time_in_force_text = args::text(arguments, "time_in_force", "gtc");
  std::string lowered = side;
  for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered != "buy" && lowered != "sell") return "Invalid side: " + side;
  trading::OrderRequest order{.symbol = symbol, .side = lowered == "buy" ? trading::OrderSide::buy : trading::OrderSide::sell};
  // The model's time in force reaches the broker; one outside the broker's four is refused here.
  auto time_in_force = records::from_json<trading::TimeInForce>(nlohmann::json(time_in_force_text));
  if (!time_in_force) return "Order error: Invalid time_in_force: " + time_in_force_text;
  order.time_in_force = *time_in_force;
  if (qty) {
    order.qty = qty;
    if (order_type == "limit") {
      if (!limit_price) return "Order error: Limit orders require limit_price";
      order.type = trading::OrderType::limit;
      order.limit_price = limit_price;
    }
  } else if (notional) {
    order.notional = notional;
  } else {
    return "Order error: Must specify qty or notional";
  }
  auto placed = trading::post_order(client, order);
  if (!placed) return "Order error: " + placed.error();
  return mode_of(settings) + " ORDER PLACED | " + placed->side + " " + placed->qty + " " + placed->symbol +
         " | Status: " + placed->status + " | ID: " + first(placed->order_id, 12);
}

}  // namespace

std::string trading_tool(std::string_view name, const nlohmann::json& arguments, const BrokerSettings& settings) {
  // Arguments first, then the settings; an empty id or symbol would address every order or
  // position at once, so they are refused before any request.
  const auto symbol = args::text(arguments, "symbol");
  const auto order_id = args::text(arguments, "order_id");
  const bool long_message = name == "trading_get_account" || name == "trading_portfolio_summary";
  if (!settings.key_id || !settings.secret_key) {
    return long_message ? "Alpaca API credentials not configured. Set them in Settings > API Keys."
                        : "Alpaca API credentials not configured.";
  }
  if (name == "trading_cancel_order" && order_id.empty()) return "Error: order_id is required";
  if (name == "trading_close_position" && symbol.empty()) return "Error: symbol is required";
  const AlpacaClient client = trading::build_client(*settings.key_id, *settings.secret_key, settings.paper);
  if (name == "trading_get_account") return account_text(client, settings);
  if (name == "trading_portfolio_summary") return portfolio_text(client, settings);
  if (name == "trading_get_positions") {
    auto positions = trading::get_positions(client);
    if (!positions) return "Trading error: " + positions.error();
    if (positions->empty()) return "No open positions.";
    std::string out = std::to_string(positions->size()) + " positions:\n";
    for (const auto& position : *positions) out += position_line(position, true);
    return out;
  }
  if (name == "trading_get_quote") {
    auto quote = trading::get_quote(client, symbol);
    if (!quote) return "Quote error: " + quote.error();
    return quote->symbol + " | Bid: $" + fixed(quote->bid_price, 4) + " | Ask: $" + fixed(quote->ask_price, 4) +
           " | Mid: $" + fixed(quote->mid_price, 4) + " | Spread: $" + fixed(quote->spread, 4);
  }
  if (name == "trading_get_bars") {
    const auto timeframe = args::text(arguments, "timeframe", "1Day");
    const auto start = args::text(arguments, "start");
    const auto end = args::optional_text(arguments, "end");
    std::optional<std::int32_t> limit;
    if (auto given = integer_argument(arguments, "limit")) limit = static_cast<std::int32_t>(*given);
    auto bars = trading::get_bars(client, symbol, timeframe, start, end, limit);
    if (!bars) return "Bars error: " + bars.error();
    if (bars->empty()) return "No bars found for " + symbol;
    std::string out = std::to_string(bars->size()) + " bars for " + symbol + " (" + timeframe + "):\n";
    for (const auto& bar : *bars) {
      out += "  " + first(bar.timestamp, 10) + " | O:" + fixed(bar.open, 2) + " H:" + fixed(bar.high, 2) +
             " L:" + fixed(bar.low, 2) + " C:" + fixed(bar.close, 2) + " V:" + std::to_string(bar.volume) + "\n";
    }
    return out;
  }
  if (name == "trading_market_clock") {
    auto clock = trading::get_clock(client);
    if (!clock) return "Clock error: " + clock.error();
    return std::string("Market is ") + (clock->is_open ? "OPEN" : "CLOSED") + " | Next open: " + clock->next_open +
           " | Next close: " + clock->next_close;
  }
  if (name == "trading_search_assets") {
    const auto query = args::text(arguments, "query");
    const auto asset_class = args::optional_text(arguments, "asset_class");
    auto assets = trading::search_assets(client, query, asset_class);
    if (!assets) return "Search error: " + assets.error();
    if (assets->empty()) return "No assets found matching '" + query + "'";
    std::string out = std::to_string(assets->size()) + " assets:\n";
    for (const auto& asset : *assets) {
      out += "  " + asset.symbol + " \u2014 " + asset.name + " | " + asset.exchange +
             " | tradable:" + (asset.tradable ? "true" : "false") +
             " fractionable:" + (asset.fractionable ? "true" : "false") + "\n";
    }
    return out;
  }
  if (name == "trading_get_orders") {
    auto orders = trading::get_open_orders(client);
    if (!orders) return "Orders error: " + orders.error();
    if (orders->empty()) return "No open orders.";
    std::string out = std::to_string(orders->size()) + " open orders:\n";
    for (const auto& order : *orders) {
      out += "  " + first(order.order_id, 8) + " | " + order.side + " " + order.qty + " " + order.symbol +
             " | Status: " + order.status + " | Filled: " + order.filled_qty + "\n";
    }
    return out;
  }
  if (name == "trading_place_order") return place_order(arguments, client, settings);
  if (name == "trading_cancel_order") {
    if (auto cancelled = trading::cancel_order(client, order_id); !cancelled) return "Cancel error: " + cancelled.error();
    return "Order " + order_id + " cancelled successfully.";
  }
  if (name == "trading_close_position") {
    auto closed = trading::close_position(client, symbol);
    if (!closed) return "Close position error: " + closed.error();
    return mode_of(settings) + " | Position " + symbol + " closed | Order: " + first(closed->order_id, 12) +
           " | Status: " + closed->status;
  }
  return tools::unknown_tool_text(name);
}

std::string trading_tool_call(std::string_view name, const nlohmann::json& arguments,
                              const tools::ExecutorContext& context) {
  BrokerSettings settings;
  if (const auto state = context.app ? context.app->state<state::AppState>() : nullptr) {
    if (state->alpaca_api_key) settings.key_id = state->alpaca_api_key->get();
    if (state->alpaca_api_secret) settings.secret_key = state->alpaca_api_secret->get();
    if (state->trading_paper) settings.paper = state->trading_paper->get();
  }
  return trading_tool(name, arguments, settings);
}

}  // namespace kestrune::commands::trading_commands
