#pragma once
// The "cf_" tools: build a static site from a template in the project's "sites" folder, edit it,
// preview it from disk, publish it to Cloudflare Pages, and inspect or remove Pages projects.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/router.h"
#include "commands/cloudflare_pages/cf_client.h"

namespace kestrune::commands::agent::executor_tools::site {

using cloudflare_pages::CfClient;
using cloudflare_pages::CfSiteDeployment;
using cloudflare_pages::kCloudflareApiBase;

// The public domain of Pages sites.
inline constexpr std::string_view kPagesSiteDomain = "pages.dev";

// Uploads a folder's files to a project and deploys them on a branch, with secrets left out and
// listed: the direct upload unless a test installs a stand-in (an empty function puts the direct
// upload back).
using PagesDeployer = std::function<std::expected<CfSiteDeployment, std::string>(
    const CfClient& client, const std::filesystem::path& folder, const std::string& project_name,
    const std::string& branch)>;
void set_pages_deployer(PagesDeployer deployer);

// Where the Cloudflare settings come from; read only by the tools that call Cloudflare.
struct CloudflareSettings {
  std::function<std::optional<std::string>()> api_token;
  std::function<std::optional<std::string>()> account_id;
  std::string api_base = std::string(kCloudflareApiBase);
  std::string site_domain = std::string(kPagesSiteDomain);
};

std::expected<CfClient, std::string> cloudflare_client_from_settings(const CloudflareSettings& settings);

std::string cloudflare_site_tools(std::string_view name, const nlohmann::json& arguments,
                                  const std::string& sandbox_path, const CloudflareSettings& settings);

// The router's handler of every "cf_" name, on the application's settings.
std::string cloudflare_site_tools_handler(std::string_view name, const nlohmann::json& arguments,
                                          const tools::ToolCallContext& context);

}  // namespace kestrune::commands::agent::executor_tools::site
