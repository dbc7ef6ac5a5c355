#pragma once
// The small GitHub REST client: where the token comes from, the address, the headers every call
// carries and how its failures read. The token goes only into the Authorization header.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "net/http_types.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::github {

inline constexpr std::string_view kNoTokenText =
    "No GitHub token configured. Set a Personal Access Token in Settings, or install and authenticate the `gh` CLI.";

// The REST base address without a trailing slash: KESTRUNE_GITHUB_API_BASE_URL when set, else
// GitHub's public address.
std::string github_api_base();

// The token of the slot, or else what `gh auth token` prints; kNoTokenText when neither has one.
std::expected<std::string, std::string> github_token(state::AppState& state);

// The four headers of every call, in order.
net::Headers github_headers(std::string_view token);

// "404 Not Found" and the like.
std::string status_text(int status);
// "GitHub API <status>: <message>" with the body's text `message`, else "Unknown error"; the token
// the request carried shown as "***".
std::string api_error_text(int status, const nlohmann::json& body, std::string_view token);

// GitHub's own error body, {"message": …, "documentation_url": …}, which it may send under a 2xx.
bool is_github_error_body(const nlohmann::json& body);

// One exchange read as JSON before its status is looked at: "{send_lead}{client's text}" when no
// answer came, "Failed to parse GitHub response: …" for a body that cannot be read (cut short)
// or is not JSON (the status and that it was not understood), "GitHub API {status}: {message}"
// outside 2xx, and for GitHub's error body or an error object under a 2xx, with `token` (which the request
// carried) shown as "***".
std::expected<nlohmann::json, std::string> github_exchange(const net::HttpClient& client, net::Request request,
                                                           std::string_view send_lead, std::string_view token);

// GET of `url`: the JSON body of a 2xx answer, or the failure's text.
std::expected<nlohmann::json, std::string> github_request(std::string_view token, std::string url);

// One path segment or query value percent-encoded (every byte but ASCII letters, digits and
// "-._~"); a segment of dots only has its dots encoded too, so it can never climb the path.
std::string encode_segment(std::string_view value);
// Each "/"-separated segment of `path` encoded, the slashes kept.
std::string encode_path(std::string_view path);

}  // namespace kestrune::commands::github
