#pragma once
// The cloud database: connection, project sync and file transfers. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::cloud {

extern const shell::Command cloud_connect_command, cloud_disconnect_command, cloud_status_command,
    cloud_sync_project_command, cloud_push_file_command, cloud_list_transfers_command, cloud_fetch_transfer_command,
    cloud_delete_transfer_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"cloud_connect", shell::Kind::Async, &cloud_connect_command},
    {"cloud_delete_transfer", shell::Kind::Async, &cloud_delete_transfer_command},
    {"cloud_disconnect", shell::Kind::Async, &cloud_disconnect_command},
    {"cloud_fetch_transfer", shell::Kind::Async, &cloud_fetch_transfer_command},
    {"cloud_list_transfers", shell::Kind::Async, &cloud_list_transfers_command},
    {"cloud_push_file", shell::Kind::Async, &cloud_push_file_command},
    {"cloud_status", shell::Kind::Async, &cloud_status_command},
    {"cloud_sync_project", shell::Kind::Async, &cloud_sync_project_command},
};

}  // namespace kestrune::commands::cloud
