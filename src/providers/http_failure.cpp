#include "providers/http_failure.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "providers/wire_text.h"

namespace kestrune::providers {
namespace {

constexpr std::chrono::milliseconds kLongestAskedWait{60'000};

std::optional<double> number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(value >= 0)) return std::nullopt;
  return value;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string hide_secret(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
    text.replace(at, secret.size(), "***");
  }
  return text;
}

std::string provider_message(std::string_view body) {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return {};
  if (parsed.is_array() && !parsed.empty()) parsed = parsed[0];
  if (!parsed.is_object()) return {};
  auto error = parsed.find("error");
  if (error == parsed.end()) return {};
  if (error->is_string()) return error->get<std::string>();
  return text_member(*error, "message");
}

bool retryable_status(int status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

std::optional<std::chrono::milliseconds> asked_wait(const net::ResponseStream& response) {
  std::optional<double> millis;
  if (auto value = response.header("retry-after-ms")) millis = number(*value);
  if (!millis) {
    if (auto value = response.header("retry-after")) {
      if (auto seconds = number(*value)) millis = *seconds * 1000;
    }
  }
  if (!millis) return std::nullopt;
  if (*millis >= static_cast<double>(kLongestAskedWait.count())) return kLongestAskedWait;
  return std::chrono::milliseconds(static_cast<std::int64_t>(*millis));
}

AttemptFailure status_failure(std::string_view label, net::ResponseStream& response, std::string_view secret) {
  const int status = response.status();
  std::string message = std::string(label) + " " + status_text(status);
  std::string said = provider_message(error_body(response));
  if (!said.empty()) message += ": " + std::string(utf8_prefix(said, 2000));
  message = hide_secret(std::move(message), secret);
  ProviderError::Kind kind = ProviderError::Kind::Other;
  if (status == 401 || status == 403) kind = ProviderError::Kind::Auth;
  if (status == 429) kind = ProviderError::Kind::RateLimit;
  AttemptFailure failure{{kind, std::move(message), {}}, retryable_status(status), std::nullopt};
  if (failure.retry) failure.wait = asked_wait(response);
  return failure;
}

bool is_html_answer(const net::ResponseStream& response) {
  auto type = response.header("content-type");
  return type && lowered(*type).starts_with("text/html");
}

}  // namespace kestrune::providers
