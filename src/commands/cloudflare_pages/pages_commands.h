#pragma once
// The Pages commands of the page: check the stored credentials, list, create and delete
// projects, deploy a folder, list deployments; and the site scaffolds a deploy starts from.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/cloudflare_pages/site_templates.h"
#include "commands/cloudflare_pages/pages_records.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::cloudflare_pages {

struct PagesCreateProjectArgs {
  std::string name;
  std::optional<std::string> branch;
};
inline auto describe(records::For<PagesCreateProjectArgs> r) {
  return r.record("PagesCreateProjectArgs", r.required("name", &PagesCreateProjectArgs::name),
                  r.defaulted("branch", &PagesCreateProjectArgs::branch));
}

struct PagesProjectNameArgs {
  std::string name;
};
inline auto describe(records::For<PagesProjectNameArgs> r) {
  return r.record("PagesProjectNameArgs", r.required("name", &PagesProjectNameArgs::name));
}

struct PagesDeployArgs {
  std::string project_name;
  std::string directory;
  std::optional<std::string> branch;
  // The user's choice for this deploy to send files named like secrets (.env, keys) too.
  bool include_secret_files = false;
  // Single files the user chose to send although a deploy left them out (their site paths, as
  // "leftOutFiles" listed them).
  std::vector<std::string> include_files;
};
inline auto describe(records::For<PagesDeployArgs> r) {
  return r.record("PagesDeployArgs", r.required("projectName", &PagesDeployArgs::project_name),
                  r.required("directory", &PagesDeployArgs::directory),
                  r.defaulted("branch", &PagesDeployArgs::branch),
                  r.defaulted("includeSecretFiles", &PagesDeployArgs::include_secret_files),
                  r.defaulted("includeFiles", &PagesDeployArgs::include_files));
}

struct PagesDeploymentsArgs {
  std::string project_name;
};
inline auto describe(records::For<PagesDeploymentsArgs> r) {
  return r.record("PagesDeploymentsArgs", r.required("projectName", &PagesDeploymentsArgs::project_name));
}

struct PagesScaffoldArgs {
  std::string template_id;
  std::map<std::string, std::string> customizations;
  std::string output_dir;
};
inline auto describe(records::For<PagesScaffoldArgs> r) {
  return r.record("PagesScaffoldArgs", r.required("templateId", &PagesScaffoldArgs::template_id),
                  r.required("customizations", &PagesScaffoldArgs::customizations),
                  r.required("outputDir", &PagesScaffoldArgs::output_dir));
}

std::expected<std::uint64_t, std::string> cf_pages_verify(state::AppState& state);
std::expected<std::vector<CfProject>, std::string> cf_pages_list_projects(state::AppState& state);
std::expected<CfProject, std::string> cf_pages_create_project(state::AppState& state, const std::string& name,
                                                              const std::optional<std::string>& branch);
std::expected<void, std::string> cf_pages_delete_project(state::AppState& state, const std::string& name);
std::expected<CfSiteDeployment, std::string> cf_pages_deploy(state::AppState& state, const std::string& project_name,
                                                             const std::string& directory,
                                                             const std::optional<std::string>& branch,
                                                             bool include_secret_files = false,
                                                             const std::vector<std::string>& include_files = {});
std::expected<std::vector<CfDeployment>, std::string> cf_pages_list_deployments(state::AppState& state,
                                                                               const std::string& project_name);

std::vector<SiteTemplate> cf_pages_list_templates();
std::expected<std::vector<std::string>, std::string> cf_pages_scaffold(const PagesScaffoldArgs& args);

}  // namespace kestrune::commands::cloudflare_pages
