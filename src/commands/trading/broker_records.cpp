/*
 * Converts decoded broker replies into the results handed out, and an order into its JSON text.
 * The converters take their record by value and move its texts out, so a field needed twice must
 * be copied before it is moved. Amounts pass through read_amount on the way.
 */
#include "commands/trading/broker_records.h"

#include <nlohmann/json.hpp>

#include "commands/trading/amount_text.h"
#include "records/number_format.h"

namespace kestrune::commands::trading {
namespace {

// The fallback covers only text that does not parse: "" or "12abc" gives 0, while "nan" and "inf"
// parse and pass through. A 0 in a result can therefore mean an unreadable amount.
double amount_or_zero(const std::string& text) { return read_amount(text).value_or(0); }

std::string decimal_text(double value) {
  std::string out;
  records::detail::append_plain_decimal(out, value);
  return out;
}

}  // namespace

std::string_view text_of(OrderSide side) { return side == OrderSide::buy ? "buy" : "sell"; }

std::string_view text_of(OrderType type) {
  switch (type) {
    case OrderType::market: return "market";
    case OrderType::limit: return "limit";
    case OrderType::stop: return "stop";
    case OrderType::stop_limit: return "stop_limit";
  }
  // Reached only by a value outside the four enumerators, such as one cast from an integer.
  return "market";
}

std::string_view text_of(TimeInForce time_in_force) {
  // Indexed by the enumerator's value, so the order must match TimeInForce: fok is 3 and reads the
  // fourth text.
  static constexpr std::string_view kTexts[] = {"gtc", "day", "ioc", "fok"};
  return kTexts[static_cast<int>(time_in_force)];
}

// The ordered JSON type keeps keys in the order they are assigned here. dump() throws if the
// symbol is not valid UTF-8.
std::string order_request_body(const OrderRequest& order) {
  nlohmann::ordered_json body;
  body["symbol"] = order.symbol;
  if (order.qty) body["qty"] = decimal_text(*order.qty);
  if (order.notional) body["notional"] = decimal_text(*order.notional);
  body["side"] = text_of(order.side);
  body["type"] = text_of(order.type);
  body["time_in_force"] = text_of(order.time_in_force);
  if (order.limit_price) body["limit_price"] = decimal_text(*order.limit_price);
  if (order.stop_price) body["stop_price"] = decimal_text(*order.stop_price);
  return body.dump();
}

AssetOut to_asset_out(AlpacaAsset asset) {
  // Filled by position, so this must follow AssetOut's field order; two swapped texts would still
  // compile.
  return {std::move(asset.symbol),   std::move(asset.name), std::move(asset.asset_class), std::move(asset.exchange),
          asset.tradable,            asset.fractionable,    asset.shortable};
}

AccountInfo to_account_info(AlpacaAccount account, bool paper) {
  AccountInfo info;
  info.account_id = std::move(account.id);
  info.status = std::move(account.status);
  info.currency = std::move(account.currency);
  info.cash = amount_or_zero(account.cash);
  info.portfolio_value = amount_or_zero(account.portfolio_value);
  info.buying_power = amount_or_zero(account.buying_power);
  info.equity = amount_or_zero(account.equity);
  info.last_equity = amount_or_zero(account.last_equity);
  info.long_market_value = amount_or_zero(account.long_market_value);
  info.short_market_value = amount_or_zero(account.short_market_value);
  info.initial_margin = amount_or_zero(account.initial_margin);
  info.maintenance_margin = amount_or_zero(account.maintenance_margin);
  info.daytrade_count = account.daytrade_count;
  info.pattern_day_trader = account.pattern_day_trader;
  // The reply has no field for the mode, so the caller supplies it.
  info.is_paper = paper;
  return info;
}

OrderInfo to_order_info(AlpacaOrder order) {
  OrderInfo info;
  info.order_id = std::move(order.id);
  info.symbol = std::move(order.symbol);
  info.side = std::move(order.side);
  // An order without a quantity shows its filled quantity instead: with filled_qty "0.25" both
  // fields read "0.25". That branch copies, because filled_qty is still to be moved below.
  info.qty = order.qty ? std::move(*order.qty) : order.filled_qty;
  info.status = std::move(order.status);
  info.filled_qty = std::move(order.filled_qty);
  // Unlike the other amounts, an absent or unreadable price stays empty rather than becoming 0, so
  // it cannot pass for a fill at zero.
  if (order.filled_avg_price) info.filled_avg_price = read_amount(*order.filled_avg_price);
  info.created_at = std::move(order.created_at);
  return info;
}

PositionInfo to_position_info(AlpacaPosition position) {
  PositionInfo info;
  info.symbol = std::move(position.symbol);
  info.qty = amount_or_zero(position.qty);
  info.avg_entry_price = amount_or_zero(position.avg_entry_price);
  info.current_price = amount_or_zero(position.current_price);
  info.market_value = amount_or_zero(position.market_value);
  info.unrealized_pl = amount_or_zero(position.unrealized_pl);
  // Passed on unscaled: "0.0125" arrives as 0.0125.
  info.unrealized_pl_percent = amount_or_zero(position.unrealized_plpc);
  info.side = std::move(position.side);
  return info;
}

// A bid of 10 and an ask of 10.5 give a midpoint of 10.25 and a spread of 0.5. A side of 0 is not
// treated specially: bid 10 and ask 0 give 5 and -10.
QuoteInfo to_quote_info(std::string symbol, const QuoteData& quote) {
  return {std::move(symbol), quote.bid_price, quote.ask_price, (quote.bid_price + quote.ask_price) * 0.5,
          quote.ask_price - quote.bid_price, quote.timestamp};
}

}  // namespace kestrune::commands::trading
