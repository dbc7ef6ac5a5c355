// The gcloud commands' handlers: each binds its arguments and states to its body.
#include "commands/gcloud/gcloud_command_table.h"
#include "commands/gcloud/gcloud_commands.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::gcloud {
namespace {

struct ProjectArgs {
  std::string project_id;
};
inline auto describe(records::For<ProjectArgs> r) {
  return r.record("GcloudProjectArgs", r.required("projectId", &ProjectArgs::project_id));
}

}  // namespace

const shell::Command set_gcloud_project_command = shell::bind<[](const ProjectArgs& args, state::AppState& state) {
  return set_gcloud_project(state, args.project_id);
}>;
const shell::Command launch_gcloud_login_command = shell::bind<[] { return launch_gcloud_login(); }>;
const shell::Command check_gcloud_status_command = shell::bind<[] { return check_gcloud_status(); }>;

}  // namespace kestrune::commands::gcloud
