#include "commands/extensions/extension_runner.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "base/http_reason.h"
#include "commands/prices/price_cache.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "net/web_address.h"
#include "providers/provider_settings.h"
#include "providers/wire_text.h"
#include "trellion/sdk/error.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::extensions {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kRequestTimeout{10};
constexpr std::string_view kUserAgent = "KestruneApp/1.0";

std::mutex ca_mutex;
std::optional<std::string>& ca_file_slot() {
  static std::optional<std::string> slot;
  return slot;
}

net::HttpClient new_client() {
  net::ClientOptions options;
  options.timeout = kRequestTimeout;
  std::lock_guard lock(ca_mutex);
  options.ca_file = ca_file_slot();
  return net::HttpClient(std::move(options));
}

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string replacement(const json& value, bool escape_json_strings) {
  if (!value.is_string()) return compact(value);
  if (!escape_json_strings) return value.get<std::string>();
  const std::string quoted = compact(value);
  return quoted.substr(1, quoted.size() - 2);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool host_label(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::string status_text(int status) {
  auto phrase = trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status));
  return std::to_string(status) + " " + (phrase ? std::string(*phrase) : std::string("<unknown status code>"));
}

// The 4000-byte rule of plain replies; the cut never splits a character.
std::string cut_reply(const std::string& body) {
  if (body.size() <= kToolReplyLimit) return body;
  return std::string(providers::utf8_prefix(body, kToolReplyLimit)) + "...\n[truncated, " +
         std::to_string(body.size()) + " bytes total]";
}

// The host the manifest itself names: none when an argument fills any of the address's scheme
// or host, or when the address as written does not parse.
std::optional<std::string> manifest_host(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const std::size_t host_end = std::min(url.find_first_of("/?#", scheme + 3), url.size());
  if (url.substr(0, host_end).find("{{") != std::string_view::npos) return std::nullopt;
  auto parsed = net::parse_web_address(url.substr(0, host_end));
  if (!parsed) return std::nullopt;
  return parsed->host;
}

std::expected<std::string, std::string> run_http_tool(const HttpToolConfig& http, const json& arguments) {
  auto url = fill_url_template(http.url, arguments);
  if (!url) return std::unexpected(url.error());
  if (!url->starts_with("https://")) return std::unexpected(std::string("HTTP URLs must use https://"));
  // The model fills the address: only public hosts (unless local addresses are allowed), and
  // the connection is checked again where it lands. Redirects are not followed.
  const bool allow_local = providers::provider_settings().allow_local_addresses;
  if (auto allowed = net::check_web_address(*url, allow_local); !allowed) {
    return std::unexpected("HTTP error: " + allowed.error());
  }
  // The configured headers (keys, tokens) go to the manifest's own host only.
  const auto own_host = manifest_host(http.url);
  const auto target_host = net::web_address_host(*url);
  const bool send_headers = own_host && target_host && *own_host == *target_host;
  std::string method = http.method;
  std::ranges::transform(method, method.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (method != "PUT" && method != "POST" && method != "DELETE") method = "GET";
  net::Request request;
  request.method = method;
  request.url = *url;
  request.timeout = kRequestTimeout;
  request.refuse_local_peers = !allow_local;
  request.headers.push_back({"User-Agent", std::string(kUserAgent)});
  if (http.headers && send_headers) {
    for (const auto& [name, value] : *http.headers) {
      request.headers.push_back({name, fill_template(value, arguments, false)});
    }
  }
  if (http.body_template) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = fill_template(*http.body_template, arguments, true);
  }
  // A refusal may echo a credential the extension's headers carried.
  const net::Headers sent_headers = request.headers;
  auto response = new_client().open(std::move(request));
  if (!response) return std::unexpected("HTTP error: " + response.error().message);
  auto body = response->read_all();
  if (!body) return std::unexpected("Read error: " + body.error().message);
  const int status = response->status();
  if (status < 200 || status > 299) {
    return std::unexpected("HTTP " + status_text(status) + ": " + net::hide_credentials(std::move(*body), sent_headers));
  }
  if (http.response_path) {
    const json parsed = json::parse(*body, nullptr, false);
    if (!parsed.is_discarded()) {
      try {
        return extract_json_path(parsed, *http.response_path).dump(2);
      } catch (const json::exception&) {
        return *body;
      }
    }
  }
  return cut_reply(*body);
}

std::string run_delegate_tool(const DelegateToolConfig& delegate, const json& arguments) {
  json forwarded = json::object();
  if (arguments.is_object()) {
    for (const auto& [target, source] : delegate.arg_mapping) {
      if (auto found = arguments.find(source); found != arguments.end()) forwarded[target] = *found;
    }
  }
  return "Delegate to '" + delegate.tool + "' with args: " + compact(forwarded);
}

std::expected<json, std::string> run_http_source(const WidgetDataSource& source) {
  if (!source.url) return std::unexpected(std::string("HTTP source requires 'url'"));
  if (!source.url->starts_with("https://")) return std::unexpected(std::string("HTTP URLs must use https://"));
  // A manifest is anyone's text: its source keeps to public hosts (unless local addresses are
  // allowed), checked again where the connection lands, as the extension tools do.
  const bool allow_local = providers::provider_settings().allow_local_addresses;
  if (auto allowed = net::check_web_address(*source.url, allow_local); !allowed) {
    return std::unexpected("HTTP error: " + allowed.error());
  }
  std::string method = source.method.value_or("GET");
  std::ranges::transform(method, method.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  net::Request request;
  request.method = method == "POST" ? "POST" : "GET";
  request.url = *source.url;
  request.timeout = kRequestTimeout;
  request.refuse_local_peers = !allow_local;
  request.headers.push_back({"User-Agent", std::string(kUserAgent)});
  if (source.headers) {
    for (const auto& [name, value] : *source.headers) request.headers.push_back({name, value});
  }
  auto response = new_client().open(std::move(request));
  if (!response) return std::unexpected("HTTP error: " + response.error().message);
  const int status = response->status();
  if (status < 200 || status > 299) return std::unexpected("HTTP " + status_text(status));
  // Bytes past the limit are counted, never held.
  std::string body;
  std::uint64_t length = 0;
  auto read = response->read_each([&](std::string_view piece) {
    length += piece.size();
    if (body.size() < kWidgetBodyLimit + 1) body.append(piece.substr(0, kWidgetBodyLimit + 1 - body.size()));
    return true;
  });
  if (!read) return std::unexpected("Read error: " + read.error().message);
  if (length > kWidgetBodyLimit) {
    return std::unexpected("Response too large: " + std::to_string(length) + " bytes (max " +
                           std::to_string(kWidgetBodyLimit) + ")");
  }
  auto parsed = records::from_text<json>(body);
  if (!parsed) return std::unexpected("JSON parse error: " + base::not_understood_text(status, body));
  if (source.response_path) return extract_json_path(*parsed, *source.response_path);
  return std::move(*parsed);
}

std::expected<json, std::string> run_tool_source(const WidgetDataSource& source) {
  if (!source.name) return std::unexpected(std::string("Tool source requires 'name'"));
  const std::string& name = *source.name;
  if (name == "crypto_prices") {
    std::optional<std::vector<std::string>> symbols;
    if (source.args && source.args->is_object()) {
      if (auto found = source.args->find("symbols"); found != source.args->end() && found->is_array()) {
        std::vector<std::string> list;
        bool all_text = true;
        for (const auto& item : *found) {
          if (!item.is_string()) {
            all_text = false;
            break;
          }
          list.push_back(item.get<std::string>());
        }
        if (all_text) symbols = std::move(list);
      }
    }
    return json(prices::price_summary_text(symbols));
  }
  if (name == "get_cached_price_info") {
    std::string symbol = "BTC";
    if (source.args && source.args->is_object()) {
      if (auto found = source.args->find("symbol"); found != source.args->end() && found->is_string()) {
        symbol = found->get<std::string>();
      }
    }
    auto info = prices::get_cached_price_info(symbol);
    if (!info) return json(nullptr);
    return json::parse(records::to_text(*info));
  }
  return std::unexpected("Tool '" + name + "' not available as widget data source");
}

}  // namespace

void set_extension_ca_file(std::optional<std::string> pem_file) {
  std::lock_guard lock(ca_mutex);
  ca_file_slot() = std::move(pem_file);
}

std::string fill_template(std::string_view text, const json& arguments, bool escape_json_strings) {
  std::string filled(text);
  if (!arguments.is_object()) return filled;
  for (const auto& [key, value] : arguments.items()) {
    replace_all(filled, "{{" + key + "}}", replacement(value, escape_json_strings));
  }
  return filled;
}

std::expected<std::string, std::string> fill_url_template(std::string_view url, const json& arguments) {
  if (!arguments.is_object()) return std::string(url);
  // The scheme and host end at the first "/", "?" or "#" after "://" (or in the whole template
  // when it names no scheme itself).
  const std::size_t scheme = url.find("://");
  const std::size_t host_from = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t host_end = std::min(url.find_first_of("/?#", host_from), url.size());
  std::string filled;
  std::size_t at = 0;
  while (at < url.size()) {
    const std::size_t open = url.find("{{", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = url.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    const std::string key(url.substr(open + 2, close - open - 2));
    auto found = arguments.find(key);
    if (found == arguments.end()) {
      filled.append(url.substr(at, open + 2 - at));
      at = open + 2;
      continue;
    }
    filled.append(url.substr(at, open - at));
    const std::string value = replacement(*found, false);
    if (open < host_end) {
      if (!host_label(value)) return std::unexpected(std::string("HTTP error: invalid host"));
      filled.append(value);
    } else {
      filled.append(trellion::sdk::encode_path_segment(value));
    }
    at = close + 2;
  }
  filled.append(url.substr(at));
  return filled;
}

std::expected<std::string, std::string> execute_extension_tool(const std::string& name, const json& arguments) {
  auto manifests = load_user_extensions();
  std::optional<ExtensionToolDef> tool;
  if (manifests) {
    for (const auto& manifest : *manifests) {
      auto found = std::ranges::find(manifest.tools, name, &ExtensionToolDef::name);
      if (found != manifest.tools.end()) {
        tool = *found;
        break;
      }
    }
  }
  if (!tool) return std::unexpected("Extension tool '" + name + "' not found");
  if (tool->tool_type == "http") {
    if (!tool->http) return std::unexpected(std::string("HTTP tool missing config"));
    return run_http_tool(*tool->http, arguments);
  }
  if (tool->tool_type == "delegate") {
    if (!tool->delegate) return std::unexpected(std::string("Delegate tool missing config"));
    return run_delegate_tool(*tool->delegate, arguments);
  }
  return std::unexpected("Unknown tool type: '" + tool->tool_type + "'");
}

std::expected<json, std::string> execute_widget_source(const WidgetDataSource& source) {
  if (source.source_type == "http") return run_http_source(source);
  if (source.source_type == "tool") return run_tool_source(source);
  if (source.source_type == "static") return source.value.value_or(json(nullptr));
  return std::unexpected("Unknown source type: '" + source.source_type + "'");
}

}  // namespace kestrune::commands::extensions
