#pragma once
// The Cloudflare Pages client: the account id and API token bound to one HTTP client, the
// account-scoped addresses, the bearer header, the check of an API answer, and the project and
// deployment calls. The commands, the direct upload and the agent's site tools all use it.

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/cloudflare_pages/pages_records.h"
#include "net/http_client.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::cloudflare_pages {

// The Cloudflare API v4 endpoint; KESTRUNE_CLOUDFLARE_BASE_URL replaces it (tests aim it at a
// loopback fake).
inline constexpr std::string_view kCloudflareApiBase = "https://api.cloudflare.com/client/v4";
std::string api_base();

class CfClient {
 public:
  // The token first, the account id second.
  CfClient(std::string api_token, std::string account_id, std::string api_base = std::string(kCloudflareApiBase));

  // "{base}/accounts/{account id}/{path}", the account id as one percent-encoded segment.
  std::string url(std::string_view path) const;
  // "{base}{path}", for the asset calls that are not account-scoped.
  std::string api_url(std::string_view path) const;
  // The request with "Authorization: Bearer {token}", the API token unless another is given.
  net::Request auth(net::Request request) const;
  net::Request auth(net::Request request, std::string_view token) const;
  // `check_response` and `refusal_text` with the API token (and `token`, an upload token the
  // request carried instead) hidden from the error text.
  std::expected<nlohmann::json, std::string> check(const net::Response& response, std::string_view token = {}) const;
  std::string refusal(const net::Response& response, std::string_view token = {}) const;

  const std::string& account_id() const { return account_id_; }
  const net::HttpClient& http() const { return http_; }

 private:
  std::string account_id_;
  std::string api_token_;
  std::string api_base_;
  net::HttpClient http_;
};

// The client of the stored token and account id (the token is checked first).
std::expected<CfClient, std::string> credentials(state::AppState& state);

// "404 Not Found", or "599 <unknown status code>".
std::string status_text(int status);
// "/pages/projects/{name}" with the name as one percent-encoded segment.
std::string project_path(std::string_view name);

// One exchange of `client`'s HTTP client, the reply once its status is in. A body that cannot be
// read (cut short) is left empty, so it fails where it is parsed, never as a request not sent.
std::expected<net::Response, net::Error> cf_exchange(const CfClient& client, net::Request request);

// The whole answer body as JSON for a 2xx status; otherwise, and for a 2xx whose body says
// "success": false, "Cloudflare API error ({status}): {messages}". A body that is no JSON is "CF
// response parse error: {}" whatever the status. Every one of `secrets` in the messages (a token
// the answer echoes) is shown as "***".
std::expected<nlohmann::json, std::string> check_response(const net::Response& response,
                                                          std::initializer_list<std::string_view> secrets = {});
// What a refused answer says of itself, for the calls that report a status and not the answer
// check: its "errors" messages, else what `net::said_or_text` finds; `secrets` hidden.
std::string refusal_text(const net::Response& response, std::initializer_list<std::string_view> secrets);

std::expected<std::vector<CfProject>, std::string> list_projects(const CfClient& client);
// Every page of the project list (`result_info`), for the deploy's existence check.
std::expected<std::vector<CfProject>, std::string> list_all_projects(const CfClient& client);
std::expected<CfProject, std::string> create_project(const CfClient& client, std::string_view name,
                                                     std::string_view production_branch);
std::expected<void, std::string> delete_project(const CfClient& client, std::string_view name);
std::expected<std::vector<CfDeployment>, std::string> list_deployments(const CfClient& client,
                                                                       std::string_view project_name);
std::expected<CfDeployment, std::string> get_deployment(const CfClient& client, std::string_view project_name,
                                                        std::string_view deployment_id);

}  // namespace kestrune::commands::cloudflare_pages
