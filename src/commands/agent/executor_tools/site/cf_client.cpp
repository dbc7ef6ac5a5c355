#include "commands/agent/executor_tools/site/cf_client.h"

#include <mutex>
#include <shared_mutex>

#include "commands/embed/status_text.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::agent::executor_tools::site {
namespace {

using ::trellion::sdk::encode_path_segment;

std::string project_path(std::string_view project_name) {
  return "pages/projects/" + encode_path_segment(project_name);
}

std::expected<nlohmann::json, std::string> send_checked(const CfClient& client, net::Request request,
                                                        std::string_view send_failure) {
  auto response = client.http().send(client.auth(std::move(request)));
  if (!response) return std::unexpected(std::string(send_failure) + response.error().message);
  return check_response(*response);
}

struct DeployerSlot {
  std::shared_mutex mutex;
  PagesDeployer deployer;
};
DeployerSlot& deployer_slot() {
  static DeployerSlot slot;
  return slot;
}

}  // namespace

CfClient::CfClient(std::string api_token, std::string account_id, std::string api_base)
    : account_id_(std::move(account_id)), api_token_(std::move(api_token)), api_base_(std::move(api_base)) {}

std::string CfClient::url(std::string_view path) const {
  return api_base_ + "/accounts/" + account_id_ + "/" + std::string(path);
}

net::Request CfClient::auth(net::Request request) const {
  std::erase_if(request.headers, [](const net::Header& h) { return net::find_header({h}, "Authorization"); });
  request.headers.push_back({"Authorization", "Bearer " + api_token_});
  return request;
}

std::expected<nlohmann::json, std::string> check_response(const net::Response& response) {
  const auto body = nlohmann::json::parse(response.body, nullptr, false);
  if (body.is_discarded()) {
    return std::unexpected("CF response parse error: " +
                           std::string(response.body.empty() ? "empty body" : "body is not JSON"));
  }
  const bool ok_status = response.status >= 200 && response.status < 300;
  const auto success = body.is_object() ? body.find("success") : body.end();
  const bool reported_ok = success == body.end() || !success->is_boolean() || success->get<bool>();
  if (!ok_status || !reported_ok) {
    std::string messages;
    if (body.is_object() && body.contains("errors") && body["errors"].is_array()) {
      for (const auto& error : body["errors"]) {
        if (!error.is_object() || !error.contains("message") || !error["message"].is_string()) continue;
        if (!messages.empty()) messages += "; ";
        messages += error["message"].get<std::string>();
      }
    }
    if (messages.empty()) messages = embed::status_text(response.status);
    return std::unexpected("Cloudflare API error (" + std::to_string(response.status) + "): " + messages);
  }
  return body.is_object() && body.contains("result") ? body["result"] : nlohmann::json();
}

std::optional<CfDeployment> deployment_from_value(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto decoded = records::from_json<CfDeployment>(value);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::vector<CfDeployment> deployments_from_values(const nlohmann::json& values) {
  std::vector<CfDeployment> out;
  if (!values.is_array()) return out;
  for (const auto& value : values) {
    if (auto deployment = deployment_from_value(value)) out.push_back(std::move(*deployment));
  }
  return out;
}

std::expected<std::vector<PagesProject>, std::string> list_projects(const CfClient& client) {
  auto result = send_checked(client, net::Request{.url = client.url("pages/projects")}, "CF list projects: ");
  if (!result) return std::unexpected(result.error());
  std::vector<PagesProject> projects;
  if (!result->is_array()) return projects;
  for (const auto& value : *result) {
    auto project = records::from_json<PagesProject>(value);
    if (!project) return std::unexpected("CF parse projects: " + project.error());
    projects.push_back(std::move(*project));
  }
  return projects;
}

std::expected<void, std::string> delete_project(const CfClient& client, std::string_view project_name) {
  auto result = send_checked(client, net::Request{.method = "DELETE", .url = client.url(project_path(project_name))},
                             "CF delete project: ");
  if (!result) return std::unexpected(result.error());
  return {};
}

std::expected<std::vector<CfDeployment>, std::string> list_deployments(const CfClient& client,
                                                                       std::string_view project_name) {
  auto result = send_checked(client, net::Request{.url = client.url(project_path(project_name) + "/deployments")},
                             "CF list deployments: ");
  if (!result) return std::unexpected(result.error());
  return deployments_from_values(*result);
}

std::expected<CfDeployment, std::string> get_deployment(const CfClient& client, std::string_view project_name,
                                                        std::string_view deployment_id) {
  const auto path = project_path(project_name) + "/deployments/" + encode_path_segment(deployment_id);
  auto result = send_checked(client, net::Request{.url = client.url(path)}, "CF get deployment: ");
  if (!result) return std::unexpected(result.error());
  auto deployment = records::from_json<CfDeployment>(*result);
  if (!deployment) return std::unexpected("CF parse deployment: " + deployment.error());
  return std::move(*deployment);
}

void set_pages_deployer(PagesDeployer deployer) {
  auto& slot = deployer_slot();
  std::unique_lock lock(slot.mutex);
  slot.deployer = std::move(deployer);
}

std::expected<CfDeployment, std::string> deploy_directory(const CfClient& client, const std::filesystem::path& folder,
                                                          const std::string& project_name, const std::string& branch) {
  PagesDeployer deployer;
  {
    auto& slot = deployer_slot();
    std::shared_lock lock(slot.mutex);
    deployer = slot.deployer;
  }
  if (!deployer)
    return std::unexpected(std::string("Direct upload to Cloudflare Pages is not available in this build"));
  return deployer(client, folder, project_name, branch);
}

}  // namespace kestrune::commands::agent::executor_tools::site
