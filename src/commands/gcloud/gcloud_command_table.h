#pragma once
// The Google Cloud project and the gcloud sign-in. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::gcloud {

extern const shell::Command set_gcloud_project_command, launch_gcloud_login_command, check_gcloud_status_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"check_gcloud_status", shell::Kind::Async, &check_gcloud_status_command},
    {"launch_gcloud_login", shell::Kind::Async, &launch_gcloud_login_command},
    {"set_gcloud_project", shell::Kind::Async, &set_gcloud_project_command},
};

}  // namespace kestrune::commands::gcloud
