/*
 * Pairs each record with a describe overload that ties its JSON keys to its fields, so a field
 * added to a struct also needs an entry there. Data runs from the Alpaca records, with snake_case
 * keys, through the to_ functions into the Info records and AssetOut, with camelCase keys.
 * OrderRequest goes the other way and has no describe; order_request_body writes its JSON by hand.
 */
#pragma once
// The broker's replies as they arrive (amounts as decimal texts), the body of a new order, and
// the results the page and the agent tools receive, with amounts read as numbers.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/trading/stock_bar.h"
#include "records/records.h"

namespace kestrune::commands::trading {

// Amounts stay as the broker's text at this stage, so decoding does not depend on whether they
// parse; to_account_info turns them into numbers.
struct AlpacaAccount {
  std::string id, status, currency, cash, portfolio_value, buying_power, equity, last_equity, long_market_value,
      short_market_value, initial_margin, maintenance_margin;
  // A JSON integer in the reply, unlike the amounts around it.
  std::int32_t daytrade_count = 0;
  bool pattern_day_trader = false;
};
inline auto describe(records::For<AlpacaAccount> r) {
  using A = AlpacaAccount;
  // Every key is marked required and none has a fallback, including amounts that may matter to no
  // caller.
  return r.record("AlpacaAccount", r.required("id", &A::id), r.required("status", &A::status),
                  r.required("currency", &A::currency), r.required("cash", &A::cash),
                  r.required("portfolio_value", &A::portfolio_value), r.required("buying_power", &A::buying_power),
                  r.required("equity", &A::equity), r.required("last_equity", &A::last_equity),
                  r.required("long_market_value", &A::long_market_value),
                  r.required("short_market_value", &A::short_market_value),
                  r.required("initial_margin", &A::initial_margin),
                  r.required("maintenance_margin", &A::maintenance_margin),
                  r.required("daytrade_count", &A::daytrade_count),
                  r.required("pattern_day_trader", &A::pattern_day_trader));
}

// The two optional texts are the ones an order can lack; the rest are required. to_order_info
// handles each absence differently.
struct AlpacaOrder {
  std::string id, symbol, side;
  // Can be empty when the order was sized by money rather than by quantity.
  std::optional<std::string> qty;
  std::string filled_qty;
  // Empty while nothing has been filled, as there is no average yet.
  std::optional<std::string> filled_avg_price;
  std::string status, created_at;
};
inline auto describe(records::For<AlpacaOrder> r) {
  using O = AlpacaOrder;
  return r.record("AlpacaOrder", r.required("id", &O::id), r.required("symbol", &O::symbol),
                  r.required("side", &O::side), r.optional("qty", &O::qty), r.required("filled_qty", &O::filled_qty),
                  r.optional("filled_avg_price", &O::filled_avg_price), r.required("status", &O::status),
                  r.required("created_at", &O::created_at));
}

// All eight fields are text, the quantity included; to_position_info converts the six amounts and
// moves the symbol and side across.
struct AlpacaPosition {
  std::string symbol, qty, avg_entry_price, current_price, market_value, unrealized_pl, unrealized_plpc, side;
};
inline auto describe(records::For<AlpacaPosition> r) {
  using P = AlpacaPosition;
  return r.record("AlpacaPosition", r.required("symbol", &P::symbol), r.required("qty", &P::qty),
                  r.required("avg_entry_price", &P::avg_entry_price), r.required("current_price", &P::current_price),
                  r.required("market_value", &P::market_value), r.required("unrealized_pl", &P::unrealized_pl),
                  r.required("unrealized_plpc", &P::unrealized_plpc), r.required("side", &P::side));
}

// Read with the broker's "asset_class"; the page gets AssetOut, whose key is "assetClass".
struct AlpacaAsset {
  std::string symbol, name, asset_class, exchange;
  bool tradable = false, fractionable = false, shortable = false;
};
inline auto describe(records::For<AlpacaAsset> r) {
  using A = AlpacaAsset;
  // Only asset_class is marked defaulted, so a reply without it still decodes and leaves the text
  // empty.
  return r.record("AlpacaAsset", r.required("symbol", &A::symbol), r.required("name", &A::name),
                  r.defaulted("asset_class", &A::asset_class), r.required("exchange", &A::exchange),
                  r.required("tradable", &A::tradable), r.required("fractionable", &A::fractionable),
                  r.required("shortable", &A::shortable));
}
// Repeats AlpacaAsset's fields in the same order, because to_asset_out fills it by position. It is
// a separate type since a type has one describe, and the two need different keys.
struct AssetOut {
  std::string symbol, name, asset_class, exchange;
  bool tradable = false, fractionable = false, shortable = false;
};
inline auto describe(records::For<AssetOut> r) {
  using A = AssetOut;
  // Shares the record name "AlpacaAsset" with the incoming type; the descriptions differ in the
  // asset class key and in that key being required here.
  return r.record("AlpacaAsset", r.required("symbol", &A::symbol), r.required("name", &A::name),
                  r.required("assetClass", &A::asset_class), r.required("exchange", &A::exchange),
                  r.required("tradable", &A::tradable), r.required("fractionable", &A::fractionable),
                  r.required("shortable", &A::shortable));
}
AssetOut to_asset_out(AlpacaAsset asset);

// Written with camelCase keys; read with those or the broker's own snake_case ones, which are
// what its clock endpoint sends.
struct MarketClock {
  std::string timestamp;
  bool is_open = false;
  std::string next_open, next_close;
};
inline auto describe(records::For<MarketClock> r) {
  // timestamp is a single word, spelled alike in both styles, so it alone needs no alias.
  return r.record("MarketClock", r.required("timestamp", &MarketClock::timestamp),
                  r.required("isOpen", &MarketClock::is_open).alias("is_open"),
                  r.required("nextOpen", &MarketClock::next_open).alias("next_open"),
                  r.required("nextClose", &MarketClock::next_close).alias("next_close"));
}

// A latest quote, stock or crypto: long keys or the broker's short ones.
struct QuoteData {
  double bid_price = 0;
  double ask_price = 0;
  std::string timestamp;
};
// The crypto quote has the stock quote's fields but is a record of its own in errors.
struct CryptoQuote : QuoteData {};

// One field list serves both quote types, so a key or alias changed here changes for stock and
// crypto together.
template <class Q>
std::vector<records::FieldDecl> quote_fields(records::For<Q> r) {
  // For CryptoQuote, &Q::bid_price still has the type of a pointer into QuoteData, where the
  // member is declared, while the description is for Q. The cast turns it into a pointer into Q,
  // which C++ allows from base to derived; for QuoteData itself it changes nothing.
  auto of = []<class M>(M QuoteData::*member) { return static_cast<M Q::*>(member); };
  return {r.required("bid_price", of(&Q::bid_price)).alias("bp"),
          r.required("ask_price", of(&Q::ask_price)).alias("ap"), r.required("timestamp", of(&Q::timestamp)).alias("t")};
}
// The record name is "StockQuoteData", not the C++ type's name.
inline auto describe(records::For<QuoteData> r) { return r.record("StockQuoteData", quote_fields(r)); }
inline auto describe(records::For<CryptoQuote> r) { return r.record("CryptoQuote", quote_fields(r)); }

// The stock reply wraps a single quote, as in {"quote": {"bp": 10, "ap": 10.5, "t": "..."}}, and
// does not give its symbol a field here.
struct StockQuoteResponse {
  QuoteData quote;
};
inline auto describe(records::For<StockQuoteResponse> r) {
  return r.record("StockQuoteResponse", r.required("quote", &StockQuoteResponse::quote));
}
// The crypto reply is keyed by symbol, even for one. Look a symbol up with find or at: operator[]
// would insert a quote with both prices 0 for a missing one.
struct CryptoQuoteResponse {
  std::map<std::string, CryptoQuote> quotes;
};
inline auto describe(records::For<CryptoQuoteResponse> r) {
  return r.record("CryptoQuoteResponse", r.required("quotes", &CryptoQuoteResponse::quotes));
}
// The bars of several symbols by symbol; the one-symbol endpoint sends that symbol's list instead.
struct StockBarResponse {
  std::map<std::string, std::vector<StockBar>> bars;
};
inline auto describe(records::For<StockBarResponse> r) {
  return r.record("StockBarResponse", r.required("bars", &StockBarResponse::bars));
}
// Same "bars" key as StockBarResponse but an array in place of an object, so the two types cannot
// stand in for each other when decoding.
struct StockBarList {
  std::vector<StockBar> bars;
};
inline auto describe(records::For<StockBarList> r) {
  return r.record("StockBarList", r.required("bars", &StockBarList::bars));
}

// The wire names of these enums are written twice, in describe and in text_of; a new enumerator
// needs both.
enum class OrderSide { buy, sell };
inline auto describe(records::For<OrderSide> e) {
  return e.named("OrderSide", {{OrderSide::buy, "buy"}, {OrderSide::sell, "sell"}});
}
enum class OrderType { market, limit, stop, stop_limit };
inline auto describe(records::For<OrderType> e) {
  return e.named("OrderType", {{OrderType::market, "market"},
                               {OrderType::limit, "limit"},
                               {OrderType::stop, "stop"},
                               {OrderType::stop_limit, "stop_limit"}});
}
// The order of the enumerators matters: text_of uses the value as an index into its table, so
// insert or reorder in both places at once.
enum class TimeInForce { gtc, day, ioc, fok };
inline auto describe(records::For<TimeInForce> e) {
  return e.named("TimeInForce",
                 {{TimeInForce::gtc, "gtc"}, {TimeInForce::day, "day"}, {TimeInForce::ioc, "ioc"}, {TimeInForce::fok, "fok"}});
}
// The returned views point at string literals, so they stay valid for the whole run and may be
// kept.
std::string_view text_of(OrderSide side);
std::string_view text_of(OrderType type);
std::string_view text_of(TimeInForce time_in_force);

// The body of a new order. Amounts go out as decimal texts; an absent one leaves its key out.
struct OrderRequest {
  std::string symbol;
  // qty counts units and notional is an amount of money. Each is written whenever it is set, with
  // no check against the other, so the caller chooses one.
  std::optional<double> qty{};
  std::optional<double> notional{};
  // With only a symbol and a quantity filled in, the request is a market buy that stays good until
  // cancelled.
  OrderSide side = OrderSide::buy;
  OrderType type = OrderType::market;
  TimeInForce time_in_force = TimeInForce::gtc;
  // Prices are sent whenever they are set, whatever the type says. The caller keeps them in step:
  // a limit order needs limit_price, a stop order stop_price, and a stop_limit order both.
  std::optional<double> limit_price{};
  std::optional<double> stop_price{};
};
std::string order_request_body(const OrderRequest& order);

// The amounts are plain numbers with no mark for unreadable text, which to_account_info turns into
// 0.
struct AccountInfo {
  std::string account_id, status, currency;
  double cash = 0, portfolio_value = 0, buying_power = 0, equity = 0, last_equity = 0, long_market_value = 0,
         short_market_value = 0, initial_margin = 0, maintenance_margin = 0;
  std::int32_t daytrade_count = 0;
  bool pattern_day_trader = false;
  // Starts as true, so a record not yet filled does not present itself as a live account;
  // to_account_info overwrites it.
  bool is_paper = true;
};
inline auto describe(records::For<AccountInfo> r) {
  using A = AccountInfo;
  return r.record("AccountInfo", r.required("accountId", &A::account_id), r.required("status", &A::status),
                  r.required("currency", &A::currency), r.required("cash", &A::cash),
                  r.required("portfolioValue", &A::portfolio_value), r.required("buyingPower", &A::buying_power),
                  r.required("equity", &A::equity), r.required("lastEquity", &A::last_equity),
                  r.required("longMarketValue", &A::long_market_value),
                  r.required("shortMarketValue", &A::short_market_value),
                  r.required("initialMargin", &A::initial_margin),
                  r.required("maintenanceMargin", &A::maintenance_margin),
                  r.required("daytradeCount", &A::daytrade_count),
                  r.required("patternDayTrader", &A::pattern_day_trader), r.required("isPaper", &A::is_paper));
}
// Takes the record by value; pass it with std::move to avoid copying its twelve texts.
AccountInfo to_account_info(AlpacaAccount account, bool paper);

// Both quantities remain text, unlike those in PositionInfo, so the broker's digits pass
// unchanged: "0.10" stays "0.10".
struct OrderInfo {
  std::string order_id, symbol, side, qty, status, filled_qty;
  std::optional<double> filled_avg_price;
  std::string created_at;
};
inline auto describe(records::For<OrderInfo> r) {
  using O = OrderInfo;
  return r.record("OrderInfo", r.required("orderId", &O::order_id), r.required("symbol", &O::symbol),
                  r.required("side", &O::side), r.required("qty", &O::qty), r.required("status", &O::status),
                  r.required("filledQty", &O::filled_qty), r.optional("filledAvgPrice", &O::filled_avg_price),
                  r.required("createdAt", &O::created_at));
}
OrderInfo to_order_info(AlpacaOrder order);

// Quantity and prices are numbers here, ready for arithmetic; side remains the broker's own text
// and is not checked against OrderSide.
struct PositionInfo {
  std::string symbol;
  double qty = 0, avg_entry_price = 0, current_price = 0, market_value = 0, unrealized_pl = 0,
         unrealized_pl_percent = 0;
  std::string side;
};
inline auto describe(records::For<PositionInfo> r) {
  using P = PositionInfo;
  return r.record("PositionInfo", r.required("symbol", &P::symbol), r.required("qty", &P::qty),
                  r.required("avgEntryPrice", &P::avg_entry_price), r.required("currentPrice", &P::current_price),
                  r.required("marketValue", &P::market_value), r.required("unrealizedPl", &P::unrealized_pl),
                  r.required("unrealizedPlPercent", &P::unrealized_pl_percent), r.required("side", &P::side));
}
PositionInfo to_position_info(AlpacaPosition position);

// mid_price and spread are not in the broker's quote; to_quote_info derives them from the bid and
// ask.
struct QuoteInfo {
  std::string symbol;
  double bid_price = 0, ask_price = 0, mid_price = 0, spread = 0;
  std::string timestamp;
};
inline auto describe(records::For<QuoteInfo> r) {
  using Q = QuoteInfo;
  return r.record("QuoteInfo", r.required("symbol", &Q::symbol), r.required("bidPrice", &Q::bid_price),
                  r.required("askPrice", &Q::ask_price), r.required("midPrice", &Q::mid_price),
                  r.required("spread", &Q::spread), r.required("timestamp", &Q::timestamp));
}
// The symbol is passed in because QuoteData has none. A CryptoQuote binds to the same parameter
// through its base, so both markets share this conversion.
QuoteInfo to_quote_info(std::string symbol, const QuoteData& quote);

}  // namespace kestrune::commands::trading
