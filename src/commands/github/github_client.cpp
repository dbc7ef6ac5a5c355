#include "commands/github/github_client.h"

#include <chrono>

#include "base/http_reason.h"
#include "base/utf8.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "net/http_reason.h"
#include "process/child_process.h"
#include "process/secret_env.h"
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
  process::with_git_credentials(options);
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
  const auto phrase = net::reason_phrase(status);
  return phrase ? std::to_string(status) + " " + std::string(*phrase) : std::to_string(status);
}

bool is_github_error_body(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  const auto message = body.find("message");
  const auto documentation = body.find("documentation_url");
  return message != body.end() && message->is_string() && documentation != body.end() && documentation->is_string();
}

std::string api_error_text(int status, const nlohmann::json& body, std::string_view token) {
  std::string message = "Unknown error";
  if (body.is_object())
    if (auto found = body.find("message"); found != body.end() && found->is_string())
      message = found->get<std::string>();
  return "GitHub API " + status_text(status) + ": " + net::hide_secret(std::move(message), token);
}

std::expected<nlohmann::json, std::string> github_request(std::string_view token, std::string url) {
  net::Request request;
  request.url = std::move(url);
  request.headers = github_headers(token);
  return github_exchange(net::HttpClient(), std::move(request), "GitHub request failed: ", token);
}

std::expected<nlohmann::json, std::string> github_exchange(const net::HttpClient& client, net::Request request,
                                                           std::string_view send_lead, std::string_view token) {
  auto response = client.open(std::move(request));
  if (!response) return std::unexpected(std::string(send_lead) + response.error().message);
  auto text = response->read_all();
  if (!text) return std::unexpected("Failed to parse GitHub response: " + text.error().message);
  const int status = response->status();
  auto body = nlohmann::json::parse(*text, nullptr, false);
  if (body.is_discarded())
    return std::unexpected("Failed to parse GitHub response: " + base::not_understood_text(status, *text));
  if (status < 200 || status > 299) return std::unexpected(api_error_text(status, body, token));
  // An error object under a 2xx is that failure, not an answer without its members; GitHub's
  // own error body is {"message", "documentation_url"}.
  if (auto said = net::error_in_answer(*text, {token}))
    return std::unexpected("GitHub API " + status_text(status) + ": " + *said);
  if (is_github_error_body(body)) return std::unexpected(api_error_text(status, body, token));
  return body;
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
