#include "commands/agent/executor_tools/broker_client.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "trellion/sdk/request.h"

namespace kestrune::commands::agent::executor_tools::trading {
namespace {

using ::trellion::sdk::encode_path_segment;
using Json = nlohmann::json;

// The broker writes amounts as decimal texts; numbers are taken too.
double amount(const Json& object, std::string_view key) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  if (found == object.end()) return 0;
  if (found->is_number()) return found->get<double>();
  if (found->is_string()) {
    const auto text = found->get<std::string>();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
  }
  return 0;
}
std::string text(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  if (found == object.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number()) return found->dump();
  return {};
}
bool flag(const Json& object, std::string_view key) {
  return object.is_object() && object.contains(key) && object[key].is_boolean() && object[key].get<bool>();
}
std::int64_t whole(const Json& object, std::string_view key) { return static_cast<std::int64_t>(amount(object, key)); }

std::expected<Json, std::string> parsed(const std::string& body) {
  auto value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::unexpected("Parse failed: invalid JSON \u2014 body: " + body);
  return value;
}

Order order_from(const Json& value) {
  Order order{text(value, "id"),        text(value, "symbol"), text(value, "side"),       text(value, "qty"),
              text(value, "filled_qty"), text(value, "status"), text(value, "created_at"), std::nullopt};
  if (auto price = text(value, "filled_avg_price"); !price.empty()) order.filled_avg_price = price;
  return order;
}

std::string decimal(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// Crypto tickers the quote call sends to the crypto quotes.
bool crypto_ticker(const std::string& symbol) {
  static constexpr std::string_view kKnown[] = {"BTC", "ETH", "SOL", "DOGE", "LTC", "AVAX", "LINK",
                                                "UNI", "AAVE", "BCH", "DOT", "SHIB", "XRP", "USDT", "USDC"};
  return std::find(std::begin(kKnown), std::end(kKnown), symbol) != std::end(kKnown);
}

std::string query_value(std::string_view value) { return encode_path_segment(value); }

}  // namespace

BrokerClient::BrokerClient(std::string key_id, std::string secret_key, bool paper, Endpoints endpoints)
    : key_id_(std::move(key_id)),
      secret_key_(std::move(secret_key)),
      paper_(paper),
      endpoints_(std::move(endpoints)),
      http_(net::ClientOptions{.timeout = std::chrono::seconds(30)}) {}

std::string BrokerClient::trading_url(std::string_view path) const {
  return (paper_ ? endpoints_.paper : endpoints_.live) + std::string(path);
}

std::expected<std::string, std::string> BrokerClient::call(std::string method, std::string url,
                                                           std::string body) const {
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = {{"APCA-API-KEY-ID", key_id_}, {"APCA-API-SECRET-KEY", secret_key_}};
  if (!body.empty()) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = std::move(body);
  }
  auto response = http_.send(std::move(request));
  if (!response) return std::unexpected("Request failed: " + response.error().message);
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("Request failed: HTTP " + std::to_string(response->status) + " \u2014 body: " +
                           response->body);
  }
  return std::move(response->body);
}

std::expected<Account, std::string> BrokerClient::get_account() const {
  auto body = call("GET", trading_url("/v2/account"));
  if (!body) return std::unexpected(body.error());
  auto value = parsed(*body);
  if (!value) return std::unexpected(value.error());
  return Account{amount(*value, "cash"), amount(*value, "equity"), amount(*value, "portfolio_value"),
                 amount(*value, "buying_power"), whole(*value, "daytrade_count")};
}

std::expected<std::vector<Position>, std::string> BrokerClient::get_positions() const {
  auto body = call("GET", trading_url("/v2/positions"));
  if (!body) return std::unexpected(body.error());
  auto value = parsed(*body);
  if (!value) return std::unexpected(value.error());
  if (!value->is_array()) return std::unexpected("Parse failed: expected a list \u2014 body: " + *body);
  std::vector<Position> positions;
  for (const auto& item : *value) {
    positions.push_back({text(item, "symbol"), text(item, "side"), amount(item, "qty"),
                         amount(item, "avg_entry_price"), amount(item, "current_price"), amount(item, "market_value"),
                         amount(item, "unrealized_pl"), amount(item, "unrealized_plpc")});
  }
  return positions;
}

std::expected<Quote, std::string> BrokerClient::get_quote(const std::string& symbol) const {
  const bool crypto = symbol.find('/') != std::string::npos || crypto_ticker(symbol);
  Json quote;
  std::string shown = symbol;
  if (crypto) {
    shown = symbol.find('/') == std::string::npos ? symbol + "/USD" : symbol;
    auto body = call("GET", endpoints_.data + "/v1beta3/crypto/us/latest/quotes?symbols=" + query_value(shown));
    if (!body) return std::unexpected(body.error());
    auto value = parsed(*body);
    if (!value) return std::unexpected(value.error());
    if (value->contains("quotes") && (*value)["quotes"].is_object() && (*value)["quotes"].contains(shown)) {
      quote = (*value)["quotes"][shown];
    }
  } else {
    auto body = call("GET", endpoints_.data + "/v2/stocks/" + encode_path_segment(symbol) + "/quotes/latest?feed=iex");
    if (!body) return std::unexpected(body.error());
    auto value = parsed(*body);
    if (!value) return std::unexpected(value.error());
    if (value->contains("quote")) quote = (*value)["quote"];
  }
  if (!quote.is_object()) return std::unexpected("No quote found for " + symbol);
  const double bid = amount(quote, "bp");
  const double ask = amount(quote, "ap");
  return Quote{shown, bid, ask, (bid + ask) * 0.5, ask - bid};
}

std::expected<std::vector<Bar>, std::string> BrokerClient::get_bars(const std::string& symbol,
                                                                    const std::string& timeframe,
                                                                    const std::string& start,
                                                                    const std::optional<std::string>& end,
                                                                    std::optional<std::uint32_t> limit) const {
  std::string url = endpoints_.data + "/v2/stocks/" + encode_path_segment(symbol) +
                    "/bars?feed=iex&timeframe=" + query_value(timeframe) + "&start=" + query_value(start);
  if (end) url += "&end=" + query_value(*end);
  if (limit) url += "&limit=" + std::to_string(*limit);
  auto body = call("GET", url);
  if (!body) return std::unexpected(body.error());
  auto value = parsed(*body);
  if (!value) return std::unexpected(value.error());
  std::vector<Bar> bars;
  if (value->is_object() && value->contains("bars") && (*value)["bars"].is_array()) {
    for (const auto& item : (*value)["bars"]) {
      bars.push_back({text(item, "t"), amount(item, "o"), amount(item, "h"), amount(item, "l"), amount(item, "c"),
                      whole(item, "v")});
    }
  }
  return bars;
}

std::expected<MarketClock, std::string> BrokerClient::get_clock() const {
  auto body = call("GET", trading_url("/v2/clock"));
  if (!body) return std::unexpected(body.error());
  auto value = parsed(*body);
  if (!value) return std::unexpected(value.error());
  return MarketClock{text(*value, "timestamp"), flag(*value, "is_open"), text(*value, "next_open"),
                     text(*value, "next_close")};
}

std::expected<std::vector<Asset>, std::string> BrokerClient::search_assets(
    const std::string& query, const std::optional<std::string>& asset_class) const {
  std::string url = trading_url("/v2/assets?status=active");
  if (asset_class == "us_equity" || asset_class == "crypto") url += "&asset_class=" + *asset_class;
  auto body = call("GET", url);
  if (!body) return std::unexpected(body.error());
  auto value = parsed(*body);
  if (!value) return std::unexpected(value.error());
  const auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const auto needle = lower(query);
  std::vector<Asset> assets;
  if (!value->is_array()) return assets;
  for (const auto& item : *value) {
    Asset asset{text(item, "symbol"),   text(item, "name"),          text(item, "class"),      text(item, "exchange"),
                flag(item, "tradable"), flag(item, "fractionable"), flag(item, "shortable")};
    if (lower(asset.symbol).find(needle) == std::string::npos && lower(asset.name).find(needle) == std::string::npos) {
      continue;
    }
    assets.push_back(std::move(asset));
  }
  return assets;
}

std::expected<std::vector<Order>, std::string> BrokerClient::get_open_orders() const {
  auto body = call("GET", trading_url("/v2/orders?status=open"));
  if (!body) return std::unexpected(body.error());
  auto value = parsed(*body);
  if (!value) return std::unexpected(value.error());
  std::vector<Order> orders;
  if (!value->is_array()) return std::unexpected("Parse failed: expected a list \u2014 body: " + *body);
  for (const auto& item : *value) orders.push_back(order_from(item));
  return orders;
}

std::expected<Order, std::string> BrokerClient::submit_order(const OrderRequest& order) const {
  nlohmann::ordered_json body{{"symbol", order.symbol}, {"side", order.side}, {"type", order.type}};
  if (order.qty) body["qty"] = decimal(*order.qty);
  if (order.notional) body["notional"] = decimal(*order.notional);
  if (order.limit_price) body["limit_price"] = decimal(*order.limit_price);
  body["time_in_force"] = order.time_in_force;
  auto answer = call("POST", trading_url("/v2/orders"), body.dump());
  if (!answer) return std::unexpected(answer.error());
  auto value = parsed(*answer);
  if (!value) return std::unexpected(value.error());
  return order_from(*value);
}

std::expected<void, std::string> BrokerClient::cancel_order(const std::string& order_id) const {
  auto answer = call("DELETE", trading_url("/v2/orders/" + encode_path_segment(order_id)));
  if (!answer) return std::unexpected(answer.error());
  return {};
}

std::expected<Order, std::string> BrokerClient::close_position(const std::string& symbol) const {
  auto answer = call("DELETE", trading_url("/v2/positions/" + encode_path_segment(symbol)));
  if (!answer) return std::unexpected(answer.error());
  auto value = parsed(*answer);
  if (!value) return std::unexpected(value.error());
  return order_from(*value);
}

}  // namespace kestrune::commands::agent::executor_tools::trading
