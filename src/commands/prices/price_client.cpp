/*
 * Fetches current prices and price history over HTTP. Both fetches pass the rate gate first, then
 * check transport, status, body and JSON in that order, each failure with its own error text. Only
 * the current-price fetch writes prices to the shared state and the cache file, and only it falls
 * back on cached prices; history goes straight to the caller. The state lock is held for short
 * sections, never during a request, a sleep or the file write.
 */
#include "commands/prices/price_client.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/answer_object.h"
#include "base/http_reason.h"
#include "commands/prices/price_cache.h"
#include "commands/prices/price_state.h"
#include "net/http_client.h"
#include "runtime/cell.h"
#include "tool_error/unicode_case.h"
#include "trellion/sdk/error.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::prices {
namespace {

struct PriceServiceBase {
  std::string value = "https://api.coingecko.com";
};

// Ticker to the service's coin id. MATIC and POL share one id; POL is not among the tracked
// symbols, so it is never refreshed but can be asked for in a history request. A newly tracked
// ticker needs a row here, or the refresh skips it.
constexpr std::pair<std::string_view, std::string_view> kCoinIds[] = {
    {"BTC", "bitcoin"},   {"ETH", "ethereum"},  {"SOL", "solana"},       {"MATIC", "matic-network"},
    {"POL", "matic-network"}, {"LTC", "litecoin"}, {"DOGE", "dogecoin"}, {"TRX", "tron"},
    {"ADA", "cardano"},   {"XRP", "ripple"},    {"BNB", "binancecoin"},  {"DOT", "polkadot"},
    {"AVAX", "avalanche-2"}, {"LINK", "chainlink"}};

std::string status_text(int status) {
  const auto phrase = ::trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status));
  return std::to_string(status) + " " + std::string(phrase ? *phrase : "<unknown status code>");
}

// The status once the headers are in, and the body read after it (which may fail on its own).
struct Reply {
  int status = 0;
  std::expected<std::string, net::Error> body;
};

// The outer error means that no response arrived. A status outside 200 to 299 comes back as a
// Reply with an empty body that was never read, so callers must check the status before the body.
std::expected<Reply, net::Error> get(const std::string& url) {
  const net::HttpClient client(net::ClientOptions{.timeout = std::chrono::seconds(15)});
  net::Request request;
  request.method = "GET";
  request.url = url;
  request.headers = {{"User-Agent", "KestruneApp/1.0"}};
  auto stream = client.open(std::move(request));
  if (!stream) return std::unexpected(stream.error());
  const int status = stream->status();
  if (status < 200 || status > 299) return Reply{status, std::string()};
  return Reply{status, stream->read_all()};
}

// A missing key, a non-number and a value that is no object all read as 0, which lets the refresh
// treat an absent coin like one without a price.
double number_or_zero(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  return found != object.end() && found->is_number() ? found->get<double>() : 0;
}

// Answered when the service cannot be reached or limits us: every cached price, whatever its age.
std::expected<PriceMap, std::string> cached_or(std::string error) {
  // The error reaches the caller only when the cache is empty; otherwise it is dropped. The feed
  // status is left as it was.
  auto state = lock_price_state();
  if (state->prices.empty()) return std::unexpected(std::move(error));
  PriceMap map;
  for (const auto& [ticker, entry] : state->prices) map[ticker] = entry.price_usd;
  return map;
}

// Drops the fraction: 1700000000999 milliseconds become 1700000000 seconds.
std::uint64_t seconds_of(double milliseconds) {
  const double seconds = std::trunc(milliseconds / 1000);
  // Written as a negation so that not-a-number lands here too, along with zero and negative times.
  if (!(seconds > 0)) return 0;
  // The literal rounds to 2 to the power 64 as a double. Converting a value that large to the
  // integer type would be undefined, so it is capped first.
  if (seconds >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(seconds);
}

}  // namespace

std::string price_service_base() { return runtime::process_cell<PriceServiceBase>().get().value; }
void set_price_service_base(std::string base) {
  runtime::process_cell<PriceServiceBase>().set(PriceServiceBase{std::move(base)});
}

std::optional<std::string> coingecko_id(const std::string& ticker) {
  const auto upper = tool_error::unicode_upper(ticker);
  for (const auto& [symbol, id] : kCoinIds)
    if (symbol == upper) return std::string(id);
  return std::nullopt;
}

// Blocks the calling thread until 3 seconds have passed since the last recorded request. With one
// 1.2 seconds ago it sleeps 1.8 seconds; the first request of the process does not wait. Must not
// be called with the price state locked, because it takes that non-recursive lock itself.
void wait_for_rate_limit() {
  const auto clock = price_clock();
  std::chrono::nanoseconds wait{0};
  {
    auto state = lock_price_state();
    if (state->last_request) {
      const auto now = clock.monotonic_now();
      // A clock that reads earlier than the recorded time counts as no time elapsed, which limits
      // the wait to 3 seconds.
      const auto elapsed = now < *state->last_request ? std::chrono::nanoseconds(0) : now - *state->last_request;
      if (elapsed < std::chrono::seconds(3)) wait = std::chrono::seconds(3) - elapsed;
    }
  }
  // The lock is not held while sleeping: the gate spaces requests, it does not queue them.
  if (wait.count() > 0) clock.sleep_for(wait);
  // Read again after the sleep, so the next caller's interval starts when this one was let through
  // and not when it arrived.
  const auto passed = clock.monotonic_now();
  lock_price_state()->last_request = passed;
}

// Transport failures and status 429 fall back on cached prices; other bad statuses and unreadable
// replies are errors even when the cache is full. A success returns only the prices in this reply,
// whereas the saved file also keeps older entries.
std::expected<PriceMap, std::string> fetch_simple_prices() {
  wait_for_rate_limit();
  std::string ids;
  for (const auto ticker : TRACKED_SYMBOLS) {
    if (auto id = coingecko_id(std::string(ticker))) ids += (ids.empty() ? "" : ",") + *id;
  }
  auto response = get(price_service_base() + "/api/v3/simple/price?ids=" + ids +
                      "&vs_currencies=usd&include_24hr_change=true");
  if (!response) return cached_or("Network error: " + response.error().message);
  if (response->status == 429) return cached_or("Rate limited by CoinGecko and no cached data available");
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("CoinGecko API error: " + status_text(response->status));
  }
  if (!response->body) return std::unexpected("Parse error: " + response->body.error().message);
  // JSON that is no object ("[]", "null") holds no prices: it is no live feed without them.
  auto read = base::answer_object(response->status, *response->body);
  if (!read) return std::unexpected("Parse error: " + read.error());
  const nlohmann::json& body = *read;
  // One time for the whole reply, so all entries of a refresh age together.
  const auto fetched_at = price_clock().monotonic_now();
  PriceMap answer;
  std::map<std::string, CachedPrice> copy;
  {
    auto state = lock_price_state();
    for (const auto ticker : TRACKED_SYMBOLS) {
      const auto id = coingecko_id(std::string(ticker));
      if (!id) continue;
      // A coin missing from the reply becomes JSON null, reads as price 0 and is skipped below.
      const auto coin = body.contains(*id) ? body[*id] : nlohmann::json();
      const double price = number_or_zero(coin, "usd");
      const double change = number_or_zero(coin, "usd_24h_change");
      if (!(price > 0)) continue;  // 0, negative and not-a-number keep the older entry
      state->prices[std::string(ticker)] = {price, change, fetched_at};
      answer[std::string(ticker)] = price;
    }
    state->feed_status = FeedStatus::live;
    // Copied under the lock so that the file can be written after it is released, without holding
    // up readers of the state.
    copy = state->prices;
  }
  save_persisted_prices(copy);
  return answer;
}

std::expected<std::vector<PricePoint>, std::string> fetch_price_history(const std::string& symbol,
                                                                        const std::string& days) {
  // Checked before the gate, so an unsupported ticker costs neither a wait nor a request.
  const auto id = coingecko_id(symbol);
  if (!id) return std::unexpected("Unsupported symbol: " + symbol);
  wait_for_rate_limit();
  // `days` is the caller's text and is encoded so that it cannot add to or break the query.
  auto response = get(price_service_base() + "/api/v3/coins/" + *id + "/market_chart?vs_currency=usd&days=" +
                      ::trellion::sdk::encode_path_segment(days));
  if (!response) return std::unexpected("Network error: " + response.error().message);
  if (response->status == 429) return std::unexpected("Rate limited by CoinGecko. Please wait a moment and try again.");
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("CoinGecko API error: " + status_text(response->status));
  }
  if (!response->body) return std::unexpected("Read error: " + response->body.error().message);
  auto data = records::from_text<MarketData>(*response->body);
  if (!data) return std::unexpected("Parse error: " + base::not_understood_text(response->status, *response->body));
  std::vector<PricePoint> points;
  points.reserve(data->prices.size());
  // A point with fewer than two numbers is malformed and is skipped.
  for (const auto& point : data->prices) {
    if (point.size() < 2) continue;
    // The pair [1700000000000, 42000.5] becomes timestamp 1700000000 with price 42000.5; further
    // numbers in a point are ignored.
    points.push_back({seconds_of(point[0]), point[1]});
  }
  return points;
}

}  // namespace kestrune::commands::prices
