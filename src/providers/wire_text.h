#pragma once
// Small pieces every provider loop writes or reads the same way: status texts, byte cuts that
// keep whole characters, the cut of long tool results, token counts, prices and the HTTP
// exchange of one attempt.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "providers/agent_loop.h"

namespace kestrune::providers {

// "429 Too Many Requests"; "<unknown status code>" in place of a phrase the status lacks.
std::string status_text(int status);

// The longest beginning of `text` of at most `max_bytes` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);
// The longest end of `text` of at most `max_bytes` bytes that begins on a character boundary.
std::string_view utf8_suffix(std::string_view text, std::size_t max_bytes);

// A tool output of at most 40,000 bytes unchanged; a longer one as its first 20,000 bytes,
// "\n...", the estimated number of removed tokens, " tokens truncated...\n", its last 20,000.
std::string truncate_tool_result(std::string_view text);

// `value[key]` when it is a non-negative integer, else 0.
std::uint64_t count_member(const nlohmann::json& value, std::string_view key);
// `value[key]` when it is a string, else `fallback`.
std::string text_member(const nlohmann::json& value, std::string_view key, std::string_view fallback = "");

// Dollars for the token counts at the model's prices (per million tokens). Cache writes are
// priced at 1.25 times the input price.
double price_tokens(std::string_view model, std::uint64_t input, std::uint64_t output, std::uint64_t cache_read = 0,
                    std::uint64_t cache_write = 0);

// The body read as text for an error message, empty when it cannot be read.
std::string error_body(net::ResponseStream& stream);

// A POST of a JSON body with the given headers, time-out and the run's stop token.
net::Request json_post(std::string url, net::Headers headers, std::string body, std::chrono::milliseconds timeout,
                       const RunControl& control);

// One client per run; each request sets its own time-out.
net::HttpClient run_client();
// The client `control` lends, or one of the run's own.
std::shared_ptr<const net::HttpClient> run_client(const RunControl& control);
// A client for runs side by side that keeps a connection for each of `runs`.
std::shared_ptr<const net::HttpClient> shared_run_client(std::size_t runs);

ProviderError stopped_error();

// The client's error text, safe to show.
std::string transport_text(const net::Error& error);

}  // namespace kestrune::providers
