#include "providers/wire_text.h"

#include <algorithm>
#include <memory>

#include "base/utf8.h"
#include "pricing/model_cost.h"
#include "trellion/sdk/error.h"

namespace kestrune::providers {

std::string status_text(int status) {
  auto phrase = ::trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status));
  return std::to_string(status) + " " + std::string(phrase.value_or("<unknown status code>"));
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view utf8_suffix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t start = text.size() - max_bytes;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return text.substr(start);
}

std::string truncate_tool_result(std::string_view text) {
  constexpr std::size_t limit = 40'000;
  constexpr std::size_t half = 20'000;
  if (text.size() <= limit) return std::string(text);
  std::size_t removed_tokens = (text.size() - limit + 3) / 4;
  std::string out(utf8_prefix(text, half));
  out += "\n...";
  out += std::to_string(removed_tokens);
  out += " tokens truncated...\n";
  out += utf8_suffix(text, half);
  return out;
}

std::uint64_t count_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return 0;
  auto found = value.find(key);
  if (found == value.end() || !found->is_number_unsigned()) return 0;
  return found->get<std::uint64_t>();
}

std::string text_member(const nlohmann::json& value, std::string_view key, std::string_view fallback) {
  if (value.is_object()) {
    auto found = value.find(key);
    if (found != value.end() && found->is_string()) return found->get<std::string>();
  }
  return std::string(fallback);
}

double price_tokens(std::string_view model, std::uint64_t input, std::uint64_t output, std::uint64_t cache_read,
                    std::uint64_t cache_write) {
  auto prices = pricing::compute_model_cost(model);
  return (static_cast<double>(input) * prices.input_per_m + static_cast<double>(output) * prices.output_per_m +
          static_cast<double>(cache_read) * prices.cached_per_m +
          1.25 * static_cast<double>(cache_write) * prices.input_per_m) /
         1'000'000.0;
}

std::string error_body(net::ResponseStream& stream) {
  auto body = stream.read_all();
  if (!body) return {};
  return base::to_utf8_lossy(*body);
}

net::Request json_post(std::string url, net::Headers headers, std::string body, std::chrono::milliseconds timeout,
                       const RunControl& control) {
  net::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.push_back({"Content-Type", "application/json"});
  for (auto& header : headers) request.headers.push_back(std::move(header));
  request.body = std::move(body);
  request.timeout = timeout;
  request.stop = control.stop;
  return request;
}

net::HttpClient run_client() {
  net::ClientOptions options;
  options.timeout = std::chrono::milliseconds(0);
  return net::HttpClient(std::move(options));
}

std::shared_ptr<const net::HttpClient> run_client(const RunControl& control) {
  if (control.client) return control.client;
  return std::make_shared<const net::HttpClient>(run_client());
}

std::shared_ptr<const net::HttpClient> shared_run_client(std::size_t runs) {
  net::ClientOptions options;
  options.timeout = std::chrono::milliseconds(0);
  options.max_idle_lanes = std::max(options.max_idle_lanes, runs);
  return std::make_shared<const net::HttpClient>(std::move(options));
}

ProviderError stopped_error() { return ProviderError::cancelled("the run was stopped"); }

std::string transport_text(const net::Error& error) { return error.message; }

}  // namespace kestrune::providers
