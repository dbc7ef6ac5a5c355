#pragma once
// What every batch road reads and sends the same way: the providers' addresses, the keys, one
// exchange with a fresh client, the reply's detail text and lenient member reads.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "state/app_state.h"

namespace kestrune::commands::batch {

// The providers' origins (scheme and host, no path); the roads add "/v1" or "/v1beta".
struct BatchAddresses {
  std::string xai = "https://api.x.ai";
  std::string openai = "https://api.openai.com";
  std::string anthropic = "https://api.anthropic.com";
  std::string gemini = "https://generativelanguage.googleapis.com";
  std::string trellion = "https://api.trellion.ai";
};

// The chat's addresses in force (their environment variables), as origins.
BatchAddresses batch_addresses();

inline constexpr std::string_view kAnthropicVersion = "2023-06-01";

// The provider's key as stored, or "No xAI API key" (… OpenAI, Anthropic, Gemini) or
// "Unknown batch provider: {word}".
std::expected<std::string, std::string> batch_api_key(const state::AppState& state, std::string_view provider);

// The xAI origin; never fails.
std::string xai_batch_base_url(const state::AppState& state);

// One path segment, percent-encoded, so an id never names another path or adds a query.
std::string segment(std::string_view id);

// A Gemini batch or file name: "batches/{segment}" or "files/{segment}" with its last part
// percent-encoded; anything else is refused with "Invalid Gemini batch name: {}".
std::expected<std::string, std::string> gemini_name_path(std::string_view name);

// "404 Not Found"; "<unknown status code>" for a code without a phrase.
std::string status_line(int status);
inline bool is_success(int status) { return status >= 200 && status <= 299; }

// What the provider said (`error.message`), else the status's reason phrase; `secret` hidden.
std::string error_detail(const nlohmann::json& body, int status, std::string_view secret);

// Compact JSON, bad UTF-8 replaced.
std::string compact(const nlohmann::json& value);

// The body parsed, or the parser's complaint.
std::expected<nlohmann::json, std::string> parse_body(std::string_view body);

enum class Exchange { request, download };

// A reply whose status and headers came in. A body cut short (a dropped connection, a time-out
// while it arrives) leaves `body` empty and says why in `unread`: each road reports it at its own
// read step, after its status, never as a request that was not sent.
using BatchReply = net::ReadResponse;


// One exchange with a fresh client: requests with the client's default time-out, downloads with
// an idle one. Headers are (name, value) pairs; the body, when given, goes as JSON.
std::expected<BatchReply, net::Error> send_batch_request(std::string method, std::string url, net::Headers headers,
                                                         const std::optional<nlohmann::json>& body = std::nullopt,
                                                         Exchange kind = Exchange::request);
std::expected<BatchReply, net::Error> send_batch_request(net::Request request, Exchange kind = Exchange::request);

// The body parsed: the read's failure (with `secret` taken out) or the parser's complaint.
std::expected<nlohmann::json, std::string> parse_reply(const BatchReply& reply, std::string_view secret = {});

// A client for several exchanges of one call (the pages of one batch's results).
net::HttpClient batch_client(Exchange kind = Exchange::request);
net::Request batch_request(std::string method, std::string url, net::Headers headers,
                           const std::optional<nlohmann::json>& body = std::nullopt);

// The transport failure's text with every occurrence of `secret` taken out.
std::string transport_error(const net::Error& error, std::string_view secret = {});

// Lenient member reads: the value when present with the right type.
const nlohmann::json* member(const nlohmann::json& value, std::string_view key);
std::optional<std::string> text_at(const nlohmann::json& value, std::string_view key);
std::uint64_t count_at(const nlohmann::json& value, std::string_view key);

// The lines of a JSON-lines body: split at "\n", a "\r" before it dropped, blank lines (Unicode
// white space only) reported as empty views so positions stay countable.
template <class F>
void for_each_line(std::string_view body, F&& each) {
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = body.size();
    std::string_view line = body.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    each(line);
    if (last) break;
    start = end + 1;
  }
}
bool is_blank(std::string_view line);

}  // namespace kestrune::commands::batch
