#include "commands/cloudflare_pages/site_agent_tools.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "commands/cloudflare_pages/site_templates.h"
#include "tools/project_paths.h"
#include "tools/tool_arguments.h"
#include "commands/cloudflare_pages/pages_deploy.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::agent::executor_tools::site {
// The site templates belong to the Cloudflare Pages area.
using namespace cloudflare_pages;

namespace {

namespace fs = std::filesystem;
namespace args = tools::args;
namespace pages = cloudflare_pages;

std::expected<CfSiteDeployment, std::string> direct_upload(const CfClient& client, const fs::path& folder,
                                                           const std::string& project_name, const std::string& branch) {
  return pages::deploy_site(client, project_name, folder, branch, false);
}

struct DeployerSlot {
  std::shared_mutex mutex;
  PagesDeployer deployer = direct_upload;
};
DeployerSlot& deployer_slot() {
  static DeployerSlot slot;
  return slot;
}

PagesDeployer deployer() {
  auto& slot = deployer_slot();
  std::shared_lock lock(slot.mutex);
  return slot.deployer;
}

constexpr std::string_view kOutsideSandbox = "Error: can only modify files within the sandbox.";

std::string missing(std::string_view key) { return "Missing required parameter: " + std::string(key); }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// Whole components of the lexically normal form; a relative folder is never inside.
bool inside_sandbox(const std::string& folder, const std::string& sandbox) {
  const fs::path path(folder);
  const fs::path root(sandbox);
  if (!path.is_absolute() || !root.is_absolute()) return false;
  const auto normal = path.lexically_normal();
  const auto base = root.lexically_normal();
  auto it = normal.begin();
  for (auto part = base.begin(); part != base.end(); ++part) {
    if (part->empty()) continue;  // the trailing separator of "/box/"
    if (it == normal.end() || *it != *part) return false;
    ++it;
  }
  return true;
}

// A project name is one plain folder name below "sites".
bool plain_folder_name(const std::string& name) {
  const fs::path path(name);
  if (path.is_absolute() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

std::string or_unknown(const std::optional<std::string>& value) { return value.value_or("unknown"); }

std::string list_templates() {
  std::string out = "Available website templates:\n\n";
  for (const auto& entry : site_templates()) {
    out += "\u2022 " + entry.name + " (" + entry.id + ")\n  " + entry.description + "\n  Category: " + entry.category +
           "\n  Fields: " + joined(describe_template_fields(entry.customizable_fields), ", ") + "\n\n";
  }
  return out;
}

std::string scaffold(const nlohmann::json& arguments, const std::string& sandbox_path) {
  const auto template_id = args::optional_text(arguments, "template_id");
  if (!template_id) return missing("template_id");
  const auto project_name = args::optional_text(arguments, "project_name");
  if (!project_name) return missing("project_name");
  const auto customizations = collect_string_members(args::value(arguments, "customizations"));
  if (!plain_folder_name(*project_name)) return std::string(kOutsideSandbox);
  const auto folder = (fs::path(sandbox_path) / "sites" / *project_name).string();
  if (!tools::confine_path(folder, sandbox_path)) return std::string(kOutsideSandbox);  // "sites" may be a link out
  if (!tools::confine_write_path(folder, sandbox_path)) return std::string(tools::kGitFolderRefusal);
  auto written = scaffold_site(*template_id, customizations, folder);
  if (!written) return "Scaffold failed: " + written.error();
  return "Site scaffolded from '" + *template_id + "' template at: " + folder + "\nCreated " +
         std::to_string(written->size()) + " files: " + joined(*written, ", ");
}

std::string customize(const nlohmann::json& arguments, const std::string& sandbox_path) {
  const auto project_dir = args::optional_text(arguments, "project_dir");
  if (!project_dir) return missing("project_dir");
  const auto& changes_value = args::value(arguments, "changes");
  if (!changes_value.is_object()) return missing("changes (object)");
  const auto changes = collect_string_members(changes_value);
  if (!inside_sandbox(*project_dir, sandbox_path)) return std::string(kOutsideSandbox);
  // A folder link inside the project may still point out of it.
  const auto real_dir = tools::confine_path(*project_dir, sandbox_path);
  if (!real_dir) return std::string(kOutsideSandbox);
  if (!tools::confine_write_path(*project_dir, sandbox_path)) return std::string(tools::kGitFolderRefusal);
  auto changed = apply_site_changes(*real_dir, changes);
  if (!changed) return "Customize failed: " + changed.error();
  return "Applied " + std::to_string(changes.size()) + " changes across " + std::to_string(changed->size()) + " files.";
}

std::string preview(const nlohmann::json& arguments) {
  const auto project_dir = args::optional_text(arguments, "project_dir");
  if (!project_dir) return missing("project_dir");
  const auto page = (fs::path(*project_dir) / "index.html").string();
  std::error_code error;
  const auto entry = fs::symlink_status(page, error);
  if (error || !fs::exists(entry))
    return "No index.html found at " + *project_dir + ". The site may not be scaffolded yet.";
  return "Preview URL: file://" + page +
         "\n\nUse browser_navigate to open this URL and browser_screenshot to capture a preview.";
}

std::string list_projects_text(const CloudflareSettings& settings) {
  auto client = cloudflare_client_from_settings(settings);
  if (!client) return client.error();
  auto projects = pages::list_projects(*client);
  if (!projects) return "Failed to list projects: " + projects.error();
  if (projects->empty()) return "No Cloudflare Pages projects found.";
  std::string out = std::to_string(projects->size()) + " Cloudflare Pages projects:\n\n";
  for (const auto& project : *projects) {
    out += "\u2022 " + project.name + " \u2014 https://" + project.subdomain + "." + settings.site_domain + "\n";
    if (!project.domains.empty()) out += "  Custom domains: " + joined(project.domains, ", ") + "\n";
  }
  return out;
}

std::string deploy(const nlohmann::json& arguments, const std::string& sandbox_path,
                   const CloudflareSettings& settings) {
  const auto project_dir = args::optional_text(arguments, "project_dir");
  if (!project_dir) return missing("project_dir");
  const auto project_name = args::optional_text(arguments, "project_name");
  if (!project_name) return missing("project_name");
  const auto branch = args::optional_text(arguments, "branch").value_or("main");
  std::error_code error;
  if (!fs::is_directory(*project_dir, error)) return "Directory not found: " + *project_dir;
  // Only the project's own files are published: the folder (links resolved) must lie in it.
  const auto real_dir = tools::confine_path(*project_dir, sandbox_path);
  if (!real_dir) return std::string(kOutsideSandbox);
  auto client = cloudflare_client_from_settings(settings);
  if (!client) return client.error();
  auto deployed = deployer()(*client, *real_dir, *project_name, branch);
  if (!deployed) return "Deployment failed: " + deployed.error();
  const auto& deployment = deployed->deployment;
  std::string answer = "Deployment successful!\n\nURL: " + deployment.url + "\nDeployment ID: " + deployment.id +
                       "\nProject: https://" + *project_name + "." + settings.site_domain;
  // The model must know the site went out without these files, and why.
  if (const auto not_sent = pages::not_sent_text(*deployed); !not_sent.empty()) answer += "\n\n" + not_sent;
  return answer;
}

std::string check_deployment(const nlohmann::json& arguments, const CloudflareSettings& settings) {
  const auto project_name = args::optional_text(arguments, "project_name");
  if (!project_name) return missing("project_name");
  const auto deployment_id = args::optional_text(arguments, "deployment_id");
  auto client = cloudflare_client_from_settings(settings);
  if (!client) return client.error();
  if (deployment_id) {
    auto deployment = pages::get_deployment(*client, *project_name, *deployment_id);
    if (!deployment) return "Failed to get deployment: " + deployment.error();
    return "Deployment " + deployment->id + "\nURL: " + deployment->url + "\nEnvironment: " + deployment->environment +
           "\nCreated: " + or_unknown(deployment->created_on) + "\nModified: " + or_unknown(deployment->modified_on);
  }
  auto deployments = pages::list_deployments(*client, *project_name);
  if (!deployments) return "Failed to list deployments: " + deployments.error();
  if (deployments->empty()) return "No deployments found for project '" + *project_name + "'.";
  std::string out = "Recent deployments for '" + *project_name + "':\n\n";
  for (std::size_t i = 0; i < deployments->size() && i < 5; ++i) {
    const auto& d = (*deployments)[i];
    out +=
        std::to_string(i + 1) + ". " + d.id + " \u2014 " + d.url + "\n   Created: " + or_unknown(d.created_on) + "\n";
  }
  return out;
}

std::string delete_project_text(const nlohmann::json& arguments, const CloudflareSettings& settings) {
  const auto project_name = args::optional_text(arguments, "project_name");
  if (!project_name) return missing("project_name");
  auto client = cloudflare_client_from_settings(settings);
  if (!client) return client.error();
  if (auto deleted = pages::delete_project(*client, *project_name); !deleted) {
    return "Failed to delete project: " + deleted.error();
  }
  return "Project '" + *project_name + "' has been deleted.";
}

std::optional<std::string> read_slot(const runtime::TextSlot& slot) { return slot ? slot->get() : std::nullopt; }

}  // namespace

void set_pages_deployer(PagesDeployer deployer) {
  auto& slot = deployer_slot();
  std::unique_lock lock(slot.mutex);
  slot.deployer = deployer ? std::move(deployer) : PagesDeployer(direct_upload);
}

std::expected<CfClient, std::string> cloudflare_client_from_settings(const CloudflareSettings& settings) {
  auto token = settings.api_token ? settings.api_token() : std::nullopt;
  if (!token) return std::unexpected(std::string("Cloudflare API token not configured. Add it in Settings."));
  auto account = settings.account_id ? settings.account_id() : std::nullopt;
  if (!account) return std::unexpected(std::string("Cloudflare Account ID not configured. Add it in Settings."));
  return CfClient(std::move(*token), std::move(*account), settings.api_base);
}

std::string cloudflare_site_tools(std::string_view name, const nlohmann::json& arguments,
                                  const std::string& sandbox_path, const CloudflareSettings& settings) {
  if (name == "cf_list_templates") return list_templates();
  if (name == "cf_scaffold_site") return scaffold(arguments, sandbox_path);
  if (name == "cf_customize_site") return customize(arguments, sandbox_path);
  if (name == "cf_preview_site") return preview(arguments);
  if (name == "cf_list_projects") return list_projects_text(settings);
  if (name == "cf_deploy_site") return deploy(arguments, sandbox_path, settings);
  if (name == "cf_check_deployment") return check_deployment(arguments, settings);
  if (name == "cf_delete_project") return delete_project_text(arguments, settings);
  return "Unknown Cloudflare tool: " + std::string(name);
}

std::string cloudflare_site_tools_handler(std::string_view name, const nlohmann::json& arguments,
                                          const tools::ToolCallContext& context) {
  const auto state = context.app ? context.app->state<state::AppState>() : nullptr;
  CloudflareSettings settings;
  if (state) {
    settings.api_token = [state] { return read_slot(state->cloudflare_api_token); };
    settings.account_id = [state] { return read_slot(state->cloudflare_account_id); };
  }
  settings.api_base = pages::api_base();
  return cloudflare_site_tools(name, arguments, context.sandbox_path, settings);
}

}  // namespace kestrune::commands::agent::executor_tools::site
