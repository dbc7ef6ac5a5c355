#pragma once
// The Cloudflare Pages client core: the account id and API token bound to one HTTP client, the
// account-scoped addresses, the bearer header, the check of an API answer, and the Pages calls
// the website tools make (projects, deployments). The direct upload of a folder belongs to the
// web-services area and comes in through `PagesDeployer`.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "records/records.h"

namespace kestrune::commands::agent::executor_tools::site {

// The Cloudflare API v4 endpoint and the public domain of Pages sites, settings with these
// defaults.
inline constexpr std::string_view kCloudflareApiBase = "https://api.cloudflare.com/client/v4";
inline constexpr std::string_view kPagesSiteDomain = "pages.dev";

struct CfDeployment {
  std::string id;
  std::string url;
  std::string environment;
  std::optional<std::string> created_on;
  std::optional<std::string> modified_on;
  nlohmann::json deployment_trigger;
  nlohmann::json latest_stage;
};
inline auto describe(records::For<CfDeployment> r) {
  using R = CfDeployment;
  return r.record("CfDeployment", r.required("id", &R::id), r.required("url", &R::url),
                  r.defaulted("environment", &R::environment),
                  r.defaulted("deploymentTrigger", &R::deployment_trigger).alias("deployment_trigger"),
                  r.optional("createdOn", &R::created_on).alias("created_on"),
                  r.optional("modifiedOn", &R::modified_on).alias("modified_on"),
                  r.defaulted("latestStage", &R::latest_stage).alias("latest_stage"));
}

struct PagesProject {
  std::string name;
  std::string subdomain;
  std::vector<std::string> domains;
  std::string production_branch;
  std::optional<std::string> created_on;
};
inline auto describe(records::For<PagesProject> r) {
  using R = PagesProject;
  return r.record("PagesProject", r.required("name", &R::name), r.defaulted("subdomain", &R::subdomain),
                  r.defaulted("domains", &R::domains), r.defaulted("production_branch", &R::production_branch),
                  r.optional("created_on", &R::created_on));
}

class CfClient {
 public:
  // The token first, the account id second.
  CfClient(std::string api_token, std::string account_id, std::string api_base = std::string(kCloudflareApiBase));

  // "{base}/accounts/{account id}/{path}"; `path` is taken as it is.
  std::string url(std::string_view path) const;
  net::Request auth(net::Request request) const;

  const std::string& account_id() const { return account_id_; }
  const net::HttpClient& http() const { return http_; }

 private:
  std::string account_id_;
  std::string api_token_;
  std::string api_base_;
  net::HttpClient http_;
};

// A Pages API answer: its "result" value, or "Cloudflare API error ({status}): {messages}".
std::expected<nlohmann::json, std::string> check_response(const net::Response& response);

std::optional<CfDeployment> deployment_from_value(const nlohmann::json& value);
std::vector<CfDeployment> deployments_from_values(const nlohmann::json& values);

std::expected<std::vector<PagesProject>, std::string> list_projects(const CfClient& client);
std::expected<void, std::string> delete_project(const CfClient& client, std::string_view project_name);
std::expected<std::vector<CfDeployment>, std::string> list_deployments(const CfClient& client,
                                                                       std::string_view project_name);
std::expected<CfDeployment, std::string> get_deployment(const CfClient& client, std::string_view project_name,
                                                        std::string_view deployment_id);

// Uploads a folder's files to a project and deploys them on a branch (the web-services area).
using PagesDeployer = std::function<std::expected<CfDeployment, std::string>(
    const CfClient& client, const std::filesystem::path& folder, const std::string& project_name,
    const std::string& branch)>;
void set_pages_deployer(PagesDeployer deployer);
std::expected<CfDeployment, std::string> deploy_directory(const CfClient& client, const std::filesystem::path& folder,
                                                          const std::string& project_name, const std::string& branch);

}  // namespace kestrune::commands::agent::executor_tools::site
