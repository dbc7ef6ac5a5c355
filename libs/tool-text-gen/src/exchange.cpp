#include "exchange.h"

#include <cmath>

#include "base/http_reason.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "tool_text_gen/text_gen.h"
#include "trellion/sdk/error.h"

namespace text_gen::detail {

ProviderResult<nlohmann::json> post_json(const std::string& url, std::vector<std::pair<std::string, std::string>> headers,
                                         const nlohmann::json& body, const ExchangeTexts& texts,
                                         std::stop_token stop) {
  const Endpoints settings = endpoints();
  kestrune::net::ClientOptions options;
  options.timeout = settings.total_timeout;
  options.idle_timeout = settings.idle_timeout;
  const kestrune::net::HttpClient client(options);
  kestrune::net::Request request;
  request.method = "POST";
  request.url = url;
  for (auto& [name, value] : headers) request.headers.push_back({std::move(name), std::move(value)});
  request.body = body.dump();
  request.stop = std::move(stop);
  const kestrune::net::Headers sent = request.headers;  // a refusal may echo the key they carry
  auto opened = client.open(std::move(request));
  if (!opened) return std::unexpected(ProviderFailure{texts.call_failed, opened.error().message});

  // Decoding includes reading: a body cut short after its status is as undecodable as one that
  // is not JSON, whatever the status.
  auto text = opened->read_all();
  if (!text) return std::unexpected(ProviderFailure{texts.parse_failed, text.error().message});
  if (opened->status() < 200 || opened->status() > 299) {
    // What the service said in whatever form its body takes: its error's message, or plain text
    // (a refusal need not be JSON).
    const auto status = static_cast<std::uint16_t>(opened->status());
    const auto phrase = trellion::sdk::reason_phrase(status);
    std::string message = kestrune::net::provider_said(*text, sent);
    if (message.empty()) message = "Unknown error";
    return std::unexpected(ProviderFailure{texts.status_prefix + " (" + std::to_string(status) + " " +
                                               std::string(phrase.value_or("<unknown status code>")) + "): " + message,
                                           std::nullopt});
  }
  auto decoded = nlohmann::json::parse(*text, nullptr, false);
  if (decoded.is_discarded()) return std::unexpected(ProviderFailure{texts.parse_failed, "response body is not JSON"});
  // JSON that is no object ("[]", "null") holds no answer: it is no empty generation.
  if (!decoded.is_object())
    return std::unexpected(
        ProviderFailure{texts.parse_failed, kestrune::base::not_understood_text(opened->status(), *text)});
  return decoded;
}

std::uint32_t token_count(const nlohmann::json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return 0;
  const auto& value = object[key];
  if (value.is_number_unsigned()) return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint32_t>(value.get<std::int64_t>());
  return 0;
}

std::string text_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return {};
  return object[key].get<std::string>();
}

nlohmann::json temperature_value(float temperature) {
  const double widened = static_cast<double>(temperature);
  return std::isfinite(widened) ? nlohmann::json(widened) : nlohmann::json(nullptr);
}

}  // namespace text_gen::detail
