#include "commands/github/github_client.h"

#include <chrono>

#include "base/utf8.h"
#include "net/http_client.h"
#include "process/child_process.h"
#include "state/app_state.h"

namespace kestrune::commands::github {
namespace {

// `gh` answers from its own files; anything slower is not worth waiting for.
constexpr std::chrono::seconds kGhTimeout{15};

}  // namespace

std::string github_api_base() {
  std::string base = "https://api.github.com";
  if (auto value = base::utf8_env("KESTRUNE_GITHUB_API_BASE_URL"); value && !value->empty()) base = *value;
  while (base.ends_with('/')) base.pop_back();
  return base;
}

std::expected<std::string, std::string> github_token(state::AppState& state) {
  if (auto token = state.github_token->get()) return *token;
  process::RunOptions options;
  options.timeout = kGhTimeout;
  const std::vector<std::string> args = {"auth", "token"};
  if (auto ran = process::run("gh", args, options); ran && ran->succeeded()) {
    std::string token(base::trim_whitespace(base::to_utf8_lossy(ran->out.bytes)));
    if (!token.empty()) return token;
  }
  return std::unexpected(std::string(kNoTokenText));
}

net::Headers github_headers(std::string_view token) {
  return {{"Authorization", "Bearer " + std::string(token)},
          {"User-Agent", "kestrune"},
          {"Accept", "application/vnd.github+json"},
          {"X-GitHub-Api-Version", "2022-11-28"}};
}

std::string status_text(int status) {
  const char* reason = "";
  switch (status) {
    case 200:
      reason = "OK";
      break;
    case 201:
      reason = "Created";
      break;
    case 202:
      reason = "Accepted";
      break;
    case 204:
      reason = "No Content";
      break;
    case 301:
      reason = "Moved Permanently";
      break;
    case 302:
      reason = "Found";
      break;
    case 304:
      reason = "Not Modified";
      break;
    case 400:
      reason = "Bad Request";
      break;
    case 401:
      reason = "Unauthorized";
      break;
    case 403:
      reason = "Forbidden";
      break;
    case 404:
      reason = "Not Found";
      break;
    case 405:
      reason = "Method Not Allowed";
      break;
    case 409:
      reason = "Conflict";
      break;
    case 410:
      reason = "Gone";
      break;
    case 415:
      reason = "Unsupported Media Type";
      break;
    case 422:
      reason = "Unprocessable Entity";
      break;
    case 429:
      reason = "Too Many Requests";
      break;
    case 500:
      reason = "Internal Server Error";
      break;
    case 502:
      reason = "Bad Gateway";
      break;
    case 503:
      reason = "Service Unavailable";
      break;
    case 504:
      reason = "Gateway Timeout";
      break;
    default:
      break;
  }
  std::string text = std::to_string(status);
  if (*reason) text += std::string(" ") + reason;
  return text;
}

std::string api_error_text(int status, const nlohmann::json& body) {
  std::string message = "Unknown error";
  if (body.is_object())
    if (auto found = body.find("message"); found != body.end() && found->is_string())
      message = found->get<std::string>();
  return "GitHub API " + status_text(status) + ": " + message;
}

std::expected<nlohmann::json, std::string> github_request(std::string_view token, std::string url) {
  net::Request request;
  request.url = std::move(url);
  request.headers = github_headers(token);
  auto response = net::HttpClient().send(std::move(request));
  if (!response) return std::unexpected("GitHub request failed: " + response.error().message);
  auto body = parse_body(response->body);
  if (!body) return std::unexpected(std::move(body.error()));
  if (response->status < 200 || response->status > 299) return std::unexpected(api_error_text(response->status, *body));
  return std::move(*body);
}

std::expected<nlohmann::json, std::string> parse_body(std::string_view body) {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& failure) {
    return std::unexpected("Failed to parse GitHub response: " + std::string(failure.what()));
  }
}

std::string encode_segment(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const bool only_dots = !value.empty() && value.find_first_not_of('.') == std::string_view::npos;
  std::string encoded;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '~' ||
                            (byte == '.' && !only_dots);
    if (unreserved) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(hex[byte >> 4]);
      encoded.push_back(hex[byte & 0xF]);
    }
  }
  return encoded;
}

std::string encode_path(std::string_view path) {
  std::string encoded;
  while (true) {
    const std::size_t slash = path.find('/');
    encoded += encode_segment(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    encoded += '/';
    path.remove_prefix(slash + 1);
  }
  return encoded;
}

}  // namespace kestrune::commands::github
