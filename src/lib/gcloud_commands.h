#pragma once
// Handlers of "set_gcloud_project", "launch_gcloud_login" and "check_gcloud_status" (asynchronous).

#include "shell/call.h"

namespace kestrune::lib {

void handle_set_gcloud_project(shell::Call call);
void handle_launch_gcloud_login(shell::Call call);
void handle_check_gcloud_status(shell::Call call);

}  // namespace kestrune::lib
