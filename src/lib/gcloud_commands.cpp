/*
 * Setting the project needs a project id and the application state, while login and the status
 * check read nothing from the call and answer directly with what their bodies return.
 */
#include "lib/gcloud_commands.h"

#include "commands/gcloud/gcloud_commands.h"
#include "lib/command_args.h"

namespace kestrune::lib {

using namespace commands::gcloud;

void handle_set_gcloud_project(shell::Call call) {
  Args args(call);
  auto project_id = args.take<std::string>("projectId");
  auto state = args.state<state::AppState>("state");
  if (!args) return;
  answer(call, set_gcloud_project(*state, *project_id));
}

void handle_launch_gcloud_login(shell::Call call) { answer(call, launch_gcloud_login()); }

void handle_check_gcloud_status(shell::Call call) { answer(call, check_gcloud_status()); }

}  // namespace kestrune::lib
