// The Pages commands' handlers.
#include "commands/cloudflare_pages/pages_command_table.h"
#include "commands/cloudflare_pages/pages_commands.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::cloudflare_pages {

// A lambda can be a template argument only if it captures nothing, so the application state has to
// come in as a parameter.
const shell::Command cf_pages_verify_command =
    shell::bind<[](state::AppState& state) { return cf_pages_verify(state); }>;
const shell::Command cf_pages_list_projects_command =
    shell::bind<[](state::AppState& state) { return cf_pages_list_projects(state); }>;
const shell::Command cf_pages_create_project_command =
    shell::bind<[](const PagesCreateProjectArgs& args, state::AppState& state) {
      return cf_pages_create_project(state, args.name, args.branch);
    }>;
const shell::Command cf_pages_delete_project_command =
    shell::bind<[](const PagesProjectNameArgs& args, state::AppState& state) {
      return cf_pages_delete_project(state, args.name);
    }>;
// The two choices about secrets travel separately: include_secret_files lets all of them through,
// while include_files names single site paths to send although a walk left them out.
const shell::Command cf_pages_deploy_command = shell::bind<[](const PagesDeployArgs& args, state::AppState& state) {
  return cf_pages_deploy(state, args.project_name, args.directory, args.branch, args.include_secret_files,
                         args.include_files);
}>;
const shell::Command cf_pages_list_deployments_command =
    shell::bind<[](const PagesDeploymentsArgs& args, state::AppState& state) {
      return cf_pages_list_deployments(state, args.project_name);
    }>;
// No parameters at all: the list of templates is asked for without arguments or application state.
const shell::Command cf_pages_list_templates_command = shell::bind<[] { return cf_pages_list_templates(); }>;
// Takes arguments but no application state, and hands them on whole, so a new field in
// PagesScaffoldArgs needs no change here.
const shell::Command cf_pages_scaffold_command =
    shell::bind<[](const PagesScaffoldArgs& args) { return cf_pages_scaffold(args); }>;

}  // namespace kestrune::commands::cloudflare_pages
