/*
 * Talks to the Alpaca broker over HTTP for the account, positions, orders, assets, clock, bars and
 * quotes. A call builds a URL on the trading or the data endpoint, sends it with the key headers,
 * checks the status and decodes the JSON, converting it where the caller gets a different record.
 * Failures travel back as text in Result, and a refused body has the client's keys hidden before
 * it is quoted. Bars have a second path that copies the broker's own value text into the answer
 * and leaves anything irregular to the decoder.
 */
#include "commands/trading/alpaca_client.h"

#include <array>
#include <cmath>

#include <simdjson.h>

#include "base/http_reason.h"
#include "net/error_message.h"
#include "providers/wire_text.h"
#include "records/padded_json.h"
#include "records/records.h"
#include "state/app_state.h"
#include "tool_error/unicode_case.h"
#include "trellion/sdk/error.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::trading {
namespace {

using ::trellion::sdk::encode_path_segment;

constexpr std::string_view kDash = " \u2014 body: ";

// A query value: every byte but the unreserved ones and ":" (the broker's timestamps keep theirs)
// is percent-encoded, so a value can add no parameter of its own.
std::string query_value(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == ':';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // High half first, then low: a space (0x20) becomes "%20" and the "+" of a time offset
      // (0x2B) becomes "%2B", so it cannot be read as a space.
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
    }
  }
  return out;
}

// The paper flag picks the host for account, order, position, asset and clock calls. Bars and
// quotes use endpoints.data whatever the flag says.
std::string trading_base(const AlpacaClient& client) {
  return client.paper ? client.endpoints.paper : client.endpoints.live;
}

net::Request request_for(const AlpacaClient& client, std::string method, std::string url) {
  net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = {{"APCA-API-KEY-ID", client.key_id}, {"APCA-API-SECRET-KEY", client.secret_key}};
  return request;
}

// A refused answer's body with the key id and the secret (which the request carried, and which
// it may echo) as "***".
std::string without_keys(const AlpacaClient& client, std::string body) {
  // The secret is hidden first: were the key id a part of it, hiding the id first would change the
  // secret's text and leave the rest of it unmatched.
  return net::hide_secret(net::hide_secret(std::move(body), client.secret_key), client.key_id);
}

// Sends, reads the whole body, then checks the status: the status error carries the body's start.
Result<std::string> exchange(const AlpacaClient& client, net::Request request) {
  auto stream = client.client.open(std::move(request));
  if (!stream) return std::unexpected("Request failed: " + stream.error().message);
  auto body = stream->read_all();
  // Comes before the status check, so a refusal whose body breaks off is reported as a failed
  // read, without its status.
  if (!body) return std::unexpected("Read body failed: " + body.error().message);
  const int status = stream->status();
  // check_status fails for every status outside 200 to 299, so error() has a value here. The two
  // ranges must stay the same.
  if (status < 200 || status > 299) return std::unexpected(check_status(status, without_keys(client, *body)).error());
  return std::move(*body);
}

Result<std::string> get(const AlpacaClient& client, std::string url) {
  return exchange(client, request_for(client, "GET", std::move(url)));
}

// `with_body`: the parse failure shows the body's first 200 bytes, the client's keys hidden.
template <class T>
Result<T> decoded(const std::string& body, bool with_body, const AlpacaClient* client = nullptr) {
  auto value = records::from_text<T>(body);
  if (value) return std::move(*value);
  std::string text = "Parse failed: " + base::answer_not_understood(body);
  if (with_body) {
    // Hidden before the cut to 200 bytes: cutting first could leave the start of a key at the
    // edge, which would no longer match. Callers that ask for the body pass their client too.
    const std::string shown = client ? without_keys(*client, body) : body;
    text += std::string(kDash) + std::string(providers::utf8_prefix(shown, 200));
  }
  return std::unexpected(std::move(text));
}

// GET and decode in one step, for calls whose answer is one JSON record or list. The client goes
// on to decoded so that its keys can be hidden in a parse error.
template <class T>
Result<T> fetch(const AlpacaClient& client, std::string url, bool with_body) {
  auto body = get(client, std::move(url));
  if (!body) return std::unexpected(body.error());
  return decoded<T>(*body, with_body, &client);
}

// Gives the error text when `value` is empty and nothing when it is usable, so callers return
// early on a result that holds a value.
std::optional<std::string> missing_value(const std::string& value, std::string_view text) {
  if (value.empty()) return std::string(text);
  return std::nullopt;
}

// The ten tickers whose bare name asks for the crypto quote against the dollar.
bool crypto_ticker(std::string_view upper) {
  // Compared exactly, so the caller must pass upper case. Another coin has to be asked for as a
  // pair, because get_quote takes a bare ticker outside this list for a stock.
  static constexpr std::string_view kTickers[] = {"BTC", "ETH", "SOL", "DOGE", "AVAX",
                                                  "LINK", "DOT", "ADA", "XRP", "LTC"};
  for (const auto ticker : kTickers)
    if (ticker == upper) return true;
  return false;
}

}  // namespace

Result<AlpacaClient> client_from_state(const state::AppState& state) {
  // A holder that is absent and a holder without a value both count as not configured. The key is
  // checked first, so its error is the one shown when both are missing.
  const auto key = state.alpaca_api_key ? state.alpaca_api_key->get() : std::nullopt;
  if (!key) return std::unexpected("Alpaca API key not configured");
  const auto secret = state.alpaca_api_secret ? state.alpaca_api_secret->get() : std::nullopt;
  if (!secret) return std::unexpected("Alpaca API secret not configured");
  // Without the setting the client is a paper one; live trading needs a setting that says so.
  const bool paper = state.trading_paper ? state.trading_paper->get() : true;
  return build_client(*key, *secret, paper);
}

AlpacaClient build_client(std::string key_id, std::string secret_key, bool paper) {
  return AlpacaClient{std::move(key_id), std::move(secret_key),
                      net::HttpClient(net::ClientOptions{.timeout = std::chrono::seconds(30)}), paper,
                      broker_endpoints()};
}

Result<void> check_status(int status, std::string_view body) {
  // Both statuses get this fixed text, and the body is not quoted. The test stands before the
  // general error below, which would otherwise take them.
  if (status == 401 || status == 403) return std::unexpected("Invalid API credentials \u2014 check your Alpaca key and secret");
  if (status >= 200 && status <= 299) return {};
  // Redirects count as errors too, since only 200 to 299 passed above. A code that has no phrase
  // still gives a readable text through the placeholder.
  const auto phrase = ::trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status));
  // The body is quoted as given, up to 300 bytes, so callers hide the keys in it beforehand.
  return std::unexpected("Alpaca API error (" + std::to_string(status) + " " +
                         std::string(phrase ? *phrase : "<unknown status code>") + "): " +
                         std::string(providers::utf8_prefix(body, 300)));
}

Result<AccountInfo> get_account(const AlpacaClient& client) {
  auto account = fetch<AlpacaAccount>(client, trading_base(client) + "/v2/account", true);
  if (!account) return std::unexpected(account.error());
  // The flag comes from the client, the same one that chose the endpoint asked, and not from the
  // broker's answer.
  return to_account_info(std::move(*account), client.paper);
}

Result<std::vector<PositionInfo>> get_positions(const AlpacaClient& client) {
  auto positions = fetch<std::vector<AlpacaPosition>>(client, trading_base(client) + "/v2/positions", true);
  if (!positions) return std::unexpected(positions.error());
  std::vector<PositionInfo> out;
  out.reserve(positions->size());
  // Each record is moved out of the decoded list, which is not read again afterwards.
  for (auto& position : *positions) out.push_back(to_position_info(std::move(position)));
  return out;
}

Result<std::vector<OrderInfo>> get_open_orders(const AlpacaClient& client) {
  // The filter is in the URL, so the broker picks the open orders and nothing is sorted out here.
  auto orders = fetch<std::vector<AlpacaOrder>>(client, trading_base(client) + "/v2/orders?status=open", true);
  if (!orders) return std::unexpected(orders.error());
  std::vector<OrderInfo> out;
  out.reserve(orders->size());
  for (auto& order : *orders) out.push_back(to_order_info(std::move(order)));
  return out;
}

// The common end of the three submit functions, which differ only in the OrderRequest they fill
// in. Nothing here tries a second time.
Result<OrderInfo> post_order(const AlpacaClient& client, const OrderRequest& order) {
  auto request = request_for(client, "POST", trading_base(client) + "/v2/orders");
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = order_request_body(order);
  auto body = exchange(client, std::move(request));
  if (!body) return std::unexpected(body.error());
  // The broker has already answered with a 2xx status, so a parse failure here does not mean the
  // order was refused. Sending it again after this error could place it twice.
  auto placed = decoded<AlpacaOrder>(*body, true, &client);
  if (!placed) return std::unexpected(placed.error());
  return to_order_info(std::move(*placed));
}

Result<OrderInfo> submit_limit_order(const AlpacaClient& client, const std::string& symbol, OrderSide side,
                                     double qty, double limit_price) {
  OrderRequest order{.symbol = symbol, .qty = qty, .side = side, .type = OrderType::limit, .limit_price = limit_price};
  return post_order(client, order);
}

Result<OrderInfo> submit_market_order(const AlpacaClient& client, const std::string& symbol, OrderSide side,
                                      double qty) {
  // No type is set, so this is a market order only as long as that is OrderRequest's default.
  return post_order(client, OrderRequest{.symbol = symbol, .qty = qty, .side = side});
}

Result<OrderInfo> submit_notional_order(const AlpacaClient& client, const std::string& symbol, OrderSide side,
                                        double notional) {
  // Sized by an amount of money instead of a number of units: notional is set and qty keeps its
  // default. The type is the default one here too.
  return post_order(client, OrderRequest{.symbol = symbol, .notional = notional, .side = side});
}

Result<void> cancel_order(const AlpacaClient& client, const std::string& order_id) {
  // An empty id would leave the path at "/v2/orders/", which names no single order, so it is
  // stopped before anything is sent.
  if (auto missing = missing_value(order_id, "Order id is required")) return std::unexpected(*missing);
  auto stream =
      client.client.open(request_for(client, "DELETE", trading_base(client) + "/v2/orders/" + encode_path_segment(order_id)));
  if (!stream) return std::unexpected("Request failed: " + stream.error().message);
  // Success needs nothing from the body, so it is not read; that is why this call does not go
  // through exchange, which reads it in full first.
  if (stream->status() >= 200 && stream->status() <= 299) return {};
  const auto body = stream->read_all();  // a body that cannot be read counts as empty
  // The status is known to be outside 200 to 299 here, so this always returns an error.
  return check_status(stream->status(), without_keys(client, body ? *body : std::string()));
}

Result<OrderInfo> close_position(const AlpacaClient& client, const std::string& symbol) {
  // As with an order id, an empty symbol would leave a path that names no single position.
  if (auto missing = missing_value(symbol, "Symbol is required")) return std::unexpected(*missing);
  auto body = exchange(client, request_for(client, "DELETE",
                                           trading_base(client) + "/v2/positions/" + encode_path_segment(symbol)));
  if (!body) return std::unexpected(body.error());
  // The broker answers with the order that closes the position, so success means that the order
  // was taken, not that it is already filled.
  auto order = decoded<AlpacaOrder>(*body, false);
  if (!order) return std::unexpected(order.error());
  return to_order_info(std::move(*order));
}

Result<std::vector<AlpacaAsset>> search_assets(const AlpacaClient& client, const std::string& query,
                                               const std::optional<std::string>& asset_class) {
  std::string url = trading_base(client) + "/v2/assets?status=active";
  // Only these two classes are passed on. An absent or different value adds no filter and searches
  // all classes.
  if (asset_class == "us_equity") url += "&asset_class=us_equity";
  if (asset_class == "crypto") url += "&asset_class=crypto";
  auto assets = fetch<std::vector<AlpacaAsset>>(client, std::move(url), true);
  if (!assets) return std::unexpected(assets.error());
  // The broker sends the whole active list and the text match happens here, ignoring case. An
  // empty query is found in every symbol, so it gives the first 20 assets.
  const std::string needle = tool_error::unicode_lower(query);
  std::vector<AlpacaAsset> matches;
  for (auto& asset : *assets) {
    // The cap keeps the first 20 matches in the broker's order; an exact symbol further down the
    // list is not moved ahead.
    if (matches.size() == 20) break;
    if (tool_error::unicode_lower(asset.symbol).find(needle) != std::string::npos ||
        tool_error::unicode_lower(asset.name).find(needle) != std::string::npos) {
      matches.push_back(std::move(asset));
    }
  }
  return matches;
}

Result<MarketClock> get_clock(const AlpacaClient& client) {
  return fetch<MarketClock>(client, trading_base(client) + "/v2/clock", true);
}

namespace {

std::string bars_url(const AlpacaClient& client, const std::string& upper, const std::string& timeframe,
                     const std::string& start, const std::optional<std::string>& end,
                     std::optional<std::int32_t> limit) {
  // The symbol is part of the path and the other texts are query values, hence the two encoders.
  // Without `end` or `limit` the parameter is left out and the broker's own default applies.
  std::string url = client.endpoints.data + "/v2/stocks/" + encode_path_segment(upper) +
                    "/bars?feed=iex&timeframe=" + query_value(timeframe) + "&start=" + query_value(start);
  if (end) url += "&end=" + query_value(*end);
  if (limit) url += "&limit=" + std::to_string(*limit);
  return url;
}

Result<std::vector<StockBar>> decode_bars(const std::string& body, const std::string& upper) {
  auto by_symbol = decoded<StockBarResponse>(body, false);
  if (!by_symbol) {
    // The second shape, a plain list of bars, is tried only after the map by symbol has failed.
    // When both fail, the map's error is the one reported.
    if (auto list = records::from_text<StockBarList>(body)) return std::move(list->bars);
    return std::unexpected(by_symbol.error());
  }
  const auto found = by_symbol->bars.find(upper);
  // A symbol that is not in the map means no bars for the period, which is an empty list and not
  // an error.
  if (found == by_symbol->bars.end()) return std::vector<StockBar>{};
  return std::move(found->second);
}

// A bar's fields in the order the answer writes them, with the short keys the broker also sends.
enum class BarKind { text, real, count };
struct BarField {
  std::string_view key;
  std::string_view alias;
  BarKind kind;
  std::string_view absent;  // written when a defaulted field is missing; empty when required
};
// The table sets the order of the output and the order tried first on input. Only tradeCount and
// vwap may be missing, and then read 0 and 0.0. Keys and defaults have to agree with StockBar's
// own record, since get_bars_answer may return text from either path.
constexpr BarField kBarFields[] = {
    {"timestamp", "t", BarKind::text, {}}, {"open", "o", BarKind::real, {}},   {"high", "h", BarKind::real, {}},
    {"low", "l", BarKind::real, {}},       {"close", "c", BarKind::real, {}},  {"volume", "v", BarKind::count, {}},
    {"tradeCount", "n", BarKind::count, "0"}, {"vwap", "vw", BarKind::real, "0.0"}};
constexpr std::size_t kBarFieldCount = std::size(kBarFields);

// simdjson's raw token runs up to the next one, so it can end in white space. Without the trim the
// closing quote check in read_bar would fail on `"x" ,` and the blanks would be copied into the
// answer.
std::string_view trim_end(std::string_view token) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
    token.remove_suffix(1);
  return token;
}

// A string, number, boolean or null read whole; anything else is left to the decoder.
bool read_scalar(simdjson::ondemand::value value) {
  simdjson::ondemand::json_type type;
  // The type is told from the first character alone, so each case still has to read the value:
  // `trux` counts as a boolean here and fails only in get_bool.
  if (value.type().get(type)) return false;
  switch (type) {
    case simdjson::ondemand::json_type::string: {
      std::string_view text;
      return !value.get_string().get(text);
    }
    case simdjson::ondemand::json_type::number: {
      double number = 0;
      return !value.get_double().get(number);
    }
    case simdjson::ondemand::json_type::boolean: {
      bool flag = false;
      return !value.get_bool().get(flag);
    }
    case simdjson::ondemand::json_type::null: {
      bool null = false;
      return !value.is_null().get(null) && null;
    }
    default:
      // Objects and arrays end up here, which sends the whole body to the decoder.
      return false;
  }
}

bool matches(const BarField& field, std::string_view key) { return key == field.key || key == field.alias; }

// One bar checked as the decoder checks it, its values' source text kept (a text's with its
// quotes). False for anything the decoder might read otherwise or refuse.
bool read_bar(simdjson::ondemand::value value, std::array<std::string_view, kBarFieldCount>& out) {
  // The caller reuses one array for all bars, so a field missing from this bar must not keep the
  // last bar's text.
  out = {};
  std::size_t next = 0;
  simdjson::ondemand::object object;
  if (value.get_object().get(object)) return false;
  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    // The broker sends the fields in this order: the next one is tried before the others.
    std::size_t index = next < kBarFieldCount && matches(kBarFields[next], key) ? next : kBarFieldCount;
    // A full search, run only when the expected field did not match. kBarFieldCount stands for "no
    // match" and also ends the loop once a field is found.
    for (std::size_t i = 0; index == kBarFieldCount && i < kBarFieldCount; ++i)
      if (matches(kBarFields[i], key)) index = i;
    // After "open" at index 1 the next guess is index 2, "high". A skipped field costs one search,
    // and the guesses are in step again after it.
    next = index + 1;
    simdjson::ondemand::value item;
    if (field.value().get(item)) return false;
    if (index == kBarFieldCount) return false;  // the broker sends none other
    // An empty view marks a field as not seen yet, which works because a value's token has at
    // least one character.
    if (!out[index].empty()) return false;  // the same field twice, or under both keys
    const std::string_view token = trim_end(item.raw_json_token());
    switch (kBarFields[index].kind) {
      case BarKind::text: {
        std::string_view text;
        if (item.get_string().get(text)) return false;
        // Written back as sent only without \u escapes or raw control bytes.
        if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
        // Looks between the quotes only. An escaped backslash followed by "u" is turned away as
        // well, which costs no more than the slower path.
        for (std::size_t i = 1; i + 1 < token.size(); ++i) {
          const auto c = static_cast<unsigned char>(token[i]);
          if (c < 0x20 || (c == '\\' && token[i + 1] == 'u')) return false;
        }
        break;
      }
      case BarKind::real: {
        double number = 0;
        // A whole number is accepted and copied as it stands: 5 stays 5 in the answer.
        if (item.get_double().get(number) || !std::isfinite(number)) return false;
        break;
      }
      case BarKind::count: {
        std::uint64_t number = 0;
        // Counts must be plain whole numbers: 1200 passes, while 1200.0 and -1 are left to the
        // decoder.
        if (token.starts_with('-') || item.get_uint64().get(number)) return false;
        break;
      }
    }
    // Stored only after its checks. It is a view into the parsed buffer, so write_bar has to copy
    // it before the next bar is read.
    out[index] = token;
  }
  // A bar without "v" is turned away here; one without "n" passes, and write_bar fills in its 0.
  for (std::size_t i = 0; i < kBarFieldCount; ++i)
    if (out[i].empty() && kBarFields[i].absent.empty()) return false;
  return true;
}

// Writes the long key whichever one came in, so "o":1.5 becomes "open":1.5. Values go in without
// escaping, which is right only because read_bar keeps whole checked tokens, a text's quotes
// included.
void write_bar(std::string& out, const std::array<std::string_view, kBarFieldCount>& values) {
  out.push_back('{');
  for (std::size_t i = 0; i < kBarFieldCount; ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('"');
    out.append(kBarFields[i].key);
    out.append("\":");
    out.append(values[i].empty() ? kBarFields[i].absent : values[i]);
  }
  out.push_back('}');
}

// The answer for `upper` written straight from a {"bars": {SYMBOL: [bar, ...]}} body, each value
// in the text it came with (a number's own digits, which read back as the same number). Nothing
// when the body is anything else or anything in it is irregular: the decoder then reads it.
std::optional<std::string> transcribe_bars(const std::string& body, const std::string& upper) {
  // Text is copied through byte for byte, so a body that is not valid UTF-8 must not get past this
  // point.
  if (!simdjson::validate_utf8(body.data(), body.size())) return std::nullopt;
  // One parser per thread keeps its buffers from call to call. It serves one document at a time,
  // so nothing called while this body is being read may use it again.
  thread_local simdjson::ondemand::parser parser;
  // Read where it lies when the buffer has the parser's padding to spare (the client sizes bodies
  // so); copied otherwise.
  std::optional<simdjson::padded_string> copy;
  simdjson::ondemand::document document;
  if (parser.iterate(records::padded_json(body, body.capacity(), copy)).get(document)) return std::nullopt;
  simdjson::ondemand::object root;
  if (document.get_object().get(root)) return std::nullopt;
  std::string out;
  // Two separate facts: seen_bars says the body has the expected shape, found says the wanted
  // symbol is in it. Only the first is needed for an answer.
  bool seen_bars = false;
  bool found = false;
  std::array<std::string_view, kBarFieldCount> values;
  for (auto member : root) {
    std::string_view key;
    if (member.unescaped_key().get(key)) return std::nullopt;
    simdjson::ondemand::value value;
    if (member.value().get(value)) return std::nullopt;
    if (key != "bars") {
      // Passed over (the page token) once read whole: the decoder would refuse a bad one.
      if (!read_scalar(value)) return std::nullopt;
      continue;
    }
    // A second "bars" member is left to the decoder, so this code need not decide which one
    // counts. Repeated symbols below are treated the same way.
    if (seen_bars) return std::nullopt;
    seen_bars = true;
    simdjson::ondemand::object symbols;
    if (value.get_object().get(symbols)) return std::nullopt;
    std::vector<std::string> keys;
    for (auto symbol : symbols) {
      std::string_view name;
      if (symbol.unescaped_key().get(name)) return std::nullopt;
      if (std::ranges::find(keys, name) != keys.end()) return std::nullopt;
      keys.emplace_back(name);
      const bool wanted = name == upper;
      simdjson::ondemand::array bars;
      // A null in place of the list also fails here and goes to the decoder.
      if (symbol.value().get_array().get(bars)) return std::nullopt;
      // Every symbol's bars are checked: the decoder refuses the body for any bad one.
      if (wanted) {
        // The answer can be longer than the body, as "t" grows to "timestamp"; half as much again
        // saves most of the regrowth.
        out.reserve(body.size() + body.size() / 2);
        out.push_back('[');
      }
      bool first = true;
      for (auto bar : bars) {
        simdjson::ondemand::value item;
        // One bad bar gives up the whole attempt. What is already in `out` is dropped with it, so
        // a partial answer is never returned.
        if (bar.get(item) || !read_bar(item, values)) return std::nullopt;
        if (!wanted) continue;
        if (!first) out.push_back(',');
        first = false;
        write_bar(out, values);
      }
      if (wanted) {
        out.push_back(']');
        found = true;
      }
    }
  }
  // Anything after the object is the decoder's to refuse.
  const char* rest = nullptr;
  // The test is the reverse of the usual one: current_location gives a position only while
  // something is left to read, so success here means trailing text.
  if (!seen_bars || !document.current_location().get(rest)) return std::nullopt;
  // The same answer as decode_bars gives for a symbol that is not in the map.
  if (!found) return std::string("[]");
  return out;
}

}  // namespace

Result<std::vector<StockBar>> get_bars(const AlpacaClient& client, const std::string& symbol,
                                       const std::string& timeframe, const std::string& start,
                                       const std::optional<std::string>& end, std::optional<std::int32_t> limit) {
  if (auto missing = missing_value(symbol, "Symbol is required")) return std::unexpected(*missing);
  // One upper-cased text serves both the URL and the lookup in the answer, so "aapl" asks for
  // "AAPL" and finds it under that key.
  const std::string upper = tool_error::unicode_upper(symbol);
  auto body = get(client, bars_url(client, upper, timeframe, start, end, limit));
  if (!body) return std::unexpected(body.error());
  return decode_bars(*body, upper);
}

// Sends the same request as get_bars but returns the JSON text of the list, so a regular body need
// not be decoded into bars and written out again.
Result<records::Prewritten<std::vector<StockBar>>> get_bars_answer(const AlpacaClient& client,
                                                                   const std::string& symbol,
                                                                   const std::string& timeframe,
                                                                   const std::string& start,
                                                                   const std::optional<std::string>& end,
                                                                   std::optional<std::int32_t> limit) {
  if (auto missing = missing_value(symbol, "Symbol is required")) return std::unexpected(*missing);
  const std::string upper = tool_error::unicode_upper(symbol);
  auto body = get(client, bars_url(client, upper, timeframe, start, end, limit));
  if (!body) return std::unexpected(body.error());
  // Nothing from transcribe_bars is not a failure, just a body it would not copy; decode_bars then
  // decides between bars and an error.
  if (auto written = transcribe_bars(*body, upper)) return records::Prewritten<std::vector<StockBar>>{std::move(*written)};
  auto bars = decode_bars(*body, upper);
  if (!bars) return std::unexpected(bars.error());
  return records::Prewritten<std::vector<StockBar>>{records::to_text(*bars)};
}

Result<QuoteInfo> get_quote(const AlpacaClient& client, const std::string& symbol) {
  if (auto missing = missing_value(symbol, "Symbol is required")) return std::unexpected(*missing);
  const std::string upper = tool_error::unicode_upper(symbol);
  const bool pair = symbol.find('/') != std::string::npos;
  if (pair || crypto_ticker(upper)) {
    // A pair is used as typed, while a bare ticker is upper-cased and set against the dollar:
    // "btc" becomes "BTC/USD".
    const std::string wanted = pair ? symbol : upper + "/USD";
    // The slash is percent-encoded, so "BTC/USD" travels as "BTC%2FUSD". The lookup below uses the
    // plain text, which is how the answer's map is keyed.
    auto response = fetch<CryptoQuoteResponse>(
        client, client.endpoints.data + "/v1beta3/crypto/us/latest/quotes?symbols=" + query_value(wanted), false);
    if (!response) return std::unexpected(response.error());
    const auto found = response->quotes.find(wanted);
    if (found == response->quotes.end()) return std::unexpected("No quote found for " + wanted);
    return to_quote_info(wanted, found->second);
  }
  // This answer holds a single quote for the symbol in the path, so no lookup is needed, unlike
  // the crypto one.
  auto response = fetch<StockQuoteResponse>(
      client, client.endpoints.data + "/v2/stocks/" + encode_path_segment(upper) + "/quotes/latest?feed=iex", false);
  if (!response) return std::unexpected(response.error());
  return to_quote_info(upper, response->quote);
}

}  // namespa
