#pragma once
// Handlers of the gcloud commands (all asynchronous).

#include "shell/call.h"

namespace kestrune::commands::gcloud {

void handle_set_gcloud_project(shell::Call call);
void handle_launch_gcloud_login(shell::Call call);
void handle_check_gcloud_status(shell::Call call);

}  // namespace kestrune::commands::gcloud
