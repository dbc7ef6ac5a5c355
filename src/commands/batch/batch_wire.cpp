#include "commands/batch/batch_wire.h"

#include "base/http_reason.h"
#include "base/google_cloud_names.h"
#include "commands/chat/chat_settings.h"
#include "net/api_origin.h"
#include "providers/http_failure.h"
#include "providers/wire_text.h"
#include "state/accessors.h"

namespace kestrune::commands::batch {
namespace {

constexpr auto kUnreadable = nlohmann::json::error_handler_t::replace;
constexpr std::chrono::seconds kDownloadIdle{60};

std::optional<std::string> read(const runtime::TextSlot& slot) { return slot ? slot->get() : std::nullopt; }

std::expected<std::string, std::string> key_in(const runtime::TextSlot& slot, std::string_view missing) {
  auto key = read(slot);
  if (!key) return std::unexpected(std::string(missing));
  return *key;
}

}  // namespace

BatchAddresses batch_addresses() {
  const auto settings = chat::chat_settings();
  return {.xai = net::api_origin(settings.xai_base_url),
          .openai = net::api_origin(settings.openai_base_url),
          .anthropic = net::api_origin(settings.anthropic_base_url),
          .gemini = net::api_origin(settings.gemini_base_url),
          .trellion = net::api_origin(settings.trellion_base_url)};
}

std::expected<std::string, std::string> batch_api_key(const state::AppState& state, std::string_view provider) {
  if (provider == "xai") {
    auto credentials = state::xai_credentials(state);
    if (!credentials) return std::unexpected("No xAI API key");
    return credentials->api_key;
  }
  if (provider == "openai") return key_in(state.openai_api_key, "No OpenAI API key");
  if (provider == "anthropic") return key_in(state.anthropic_api_key, "No Anthropic API key");
  if (provider == "gemini") return key_in(state.gemini_api_key, "No Gemini API key");
  return std::unexpected("Unknown batch provider: " + std::string(provider));
}

std::string xai_batch_base_url(const state::AppState&) { return batch_addresses().xai; }

std::string segment(std::string_view id) { return base::percent_encode_component(id); }

std::expected<std::string, std::string> gemini_name_path(std::string_view name) {
  for (std::string_view prefix : {"batches/", "files/"}) {
    if (!name.starts_with(prefix)) continue;
    const auto rest = name.substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string_view::npos || rest == "." || rest == "..") break;
    return std::string(prefix) + segment(rest);
  }
  return std::unexpected("Invalid Gemini batch name: " + std::string(name));
}

std::string status_line(int status) { return providers::status_text(status); }

std::string compact(const nlohmann::json& value) { return value.dump(-1, ' ', false, kUnreadable); }

std::string error_detail(const nlohmann::json& body, int status, std::string_view secret) {
  return providers::error_detail(compact(body), status, {secret, segment(secret)});
}

std::expected<nlohmann::json, std::string> parse_body(std::string_view body) {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(base::answer_not_understood(body));
  }
}

net::HttpClient batch_client(Exchange kind) {
  net::ClientOptions options;
  if (kind == Exchange::download) {
    options.timeout = std::chrono::milliseconds(0);
    options.idle_timeout = kDownloadIdle;
  }
  return net::HttpClient(std::move(options));
}

net::Request batch_request(std::string method, std::string url, net::Headers headers,
                           const std::optional<nlohmann::json>& body) {
  net::Request request;
  if (body) request = net::json_request(std::move(method), std::move(url), compact(*body));
  else {
    request.method = std::move(method);
    request.url = std::move(url);
  }
  for (auto& header : headers) request.headers.push_back(std::move(header));
  return request;
}

std::expected<BatchReply, net::Error> send_batch_request(net::Request request, Exchange kind) {
  return batch_client(kind).read(std::move(request));
}

std::expected<BatchReply, net::Error> send_batch_request(std::string method, std::string url, net::Headers headers,
                                                         const std::optional<nlohmann::json>& body, Exchange kind) {
  return send_batch_request(batch_request(std::move(method), std::move(url), std::move(headers), body), kind);
}

std::expected<nlohmann::json, std::string> parse_reply(const BatchReply& reply, std::string_view secret) {
  if (reply.unread) return std::unexpected(transport_error(*reply.unread, secret));
  return parse_body(reply.body);
}

std::string transport_error(const net::Error& error, std::string_view secret) {
  std::string text = providers::transport_text(error);
  if (secret.empty()) return text;
  for (const std::string& hidden : {std::string(secret), segment(secret)}) {
    for (auto at = text.find(hidden); at != std::string::npos; at = text.find(hidden, at)) text.replace(at, hidden.size(), "***");
  }
  return text;
}

const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

std::optional<std::string> text_at(const nlohmann::json& value, std::string_view key) {
  const auto* found = member(value, key);
  if (!found || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::uint64_t count_at(const nlohmann::json& value, std::string_view key) {
  const auto* found = member(value, key);
  if (!found || !found->is_number_unsigned()) return 0;
  return found->get<std::uint64_t>();
}

bool is_blank(std::string_view line) {
  // ASCII white space and the UTF-8 forms of U+0085, U+00A0, U+1680, U+2000-200A, U+2028/9,
  // U+202F, U+205F and U+3000.
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(line[at]); };
  while (i < line.size()) {
    const unsigned char c = byte(i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) { ++i; continue; }
    if (c == 0xc2 && i + 1 < line.size() && (byte(i + 1) == 0x85 || byte(i + 1) == 0xa0)) { i += 2; continue; }
    if (i + 2 < line.size()) {
      const unsigned b = byte(i + 1), d = byte(i + 2);
      if ((c == 0xe1 && b == 0x9a && d == 0x80) || (c == 0xe2 && b == 0x80 && (d <= 0x8a || d == 0xa8 || d == 0xa9 || d == 0xaf)) ||
          (c == 0xe2 && b == 0x81 && d == 0x9f) || (c == 0xe3 && b == 0x80 && d == 0x80)) {
        i += 3;
        continue;
      }
    }
    return false;
  }
  return true;
}

}  // namespace kestrune::commands::batch
