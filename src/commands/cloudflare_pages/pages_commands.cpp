#include "commands/cloudflare_pages/pages_commands.h"

#include <filesystem>
#include <set>

#include "commands/cloudflare_pages/cf_client.h"
#include "commands/cloudflare_pages/pages_deploy.h"

namespace kestrune::commands::cloudflare_pages {

std::expected<std::uint64_t, std::string> cf_pages_verify(state::AppState& state) {
  auto client = credentials(state);
  if (!client) return std::unexpected(client.error());
  auto projects = list_projects(*client);
  if (!projects) return std::unexpected(projects.error());
  return projects->size();
}

std::expected<std::vector<CfProject>, std::string> cf_pages_list_projects(state::AppState& state) {
  auto client = credentials(state);
  if (!client) return std::unexpected(client.error());
  return list_projects(*client);
}

std::expected<CfProject, std::string> cf_pages_create_project(state::AppState& state, const std::string& name,
                                                              const std::optional<std::string>& branch) {
  auto client = credentials(state);
  if (!client) return std::unexpected(client.error());
  return create_project(*client, name, branch.value_or("main"));
}

std::expected<void, std::string> cf_pages_delete_project(state::AppState& state, const std::string& name) {
  auto client = credentials(state);
  if (!client) return std::unexpected(client.error());
  return delete_project(*client, name);
}

std::expected<CfSiteDeployment, std::string> cf_pages_deploy(state::AppState& state, const std::string& project_name,
                                                             const std::string& directory,
                                                             const std::optional<std::string>& branch,
                                                             bool include_secret_files,
                                                             const std::vector<std::string>& include_files) {
  auto client = credentials(state);
  if (!client) return std::unexpected(client.error());
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) return std::unexpected("Not a directory: " + directory);
  return deploy_site(*client, project_name, directory, branch.value_or("main"), include_secret_files,
                     std::set<std::string>(include_files.begin(), include_files.end()));
}

std::expected<std::vector<CfDeployment>, std::string> cf_pages_list_deployments(state::AppState& state,
                                                                               const std::string& project_name) {
  auto client = credentials(state);
  if (!client) return std::unexpected(client.error());
  return list_deployments(*client, project_name);
}

std::vector<SiteTemplate> cf_pages_list_templates() { return site_templates(); }

std::expected<std::vector<std::string>, std::string> cf_pages_scaffold(const PagesScaffoldArgs& args) {
  return scaffold_site(args.template_id, args.customizations, args.output_dir);
}

}  // namespace kestrune::commands::cloudflare_pages
