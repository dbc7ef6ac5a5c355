#pragma once
// The relay commands' slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::remote {

extern const shell::Command brivel_connect_command, brivel_pair_accept_command, brivel_disconnect_command,
    brivel_unpair_command, brivel_init_command, brivel_pair_generate_command, brivel_status_command,
    brivel_send_command, brivel_get_remote_folder_command, brivel_set_remote_folder_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"brivel_connect", shell::Kind::Async, &brivel_connect_command},
    {"brivel_disconnect", shell::Kind::Async, &brivel_disconnect_command},
    {"brivel_get_remote_folder", shell::Kind::Async, &brivel_get_remote_folder_command},
    {"brivel_init", shell::Kind::Async, &brivel_init_command},
    {"brivel_pair_accept", shell::Kind::Async, &brivel_pair_accept_command},
    {"brivel_pair_generate", shell::Kind::Async, &brivel_pair_generate_command},
    {"brivel_send", shell::Kind::Async, &brivel_send_command},
    {"brivel_set_remote_folder", shell::Kind::Async, &brivel_set_remote_folder_command},
    {"brivel_status", shell::Kind::Async, &brivel_status_command},
    {"brivel_unpair", shell::Kind::Async, &brivel_unpair_command},
};

}  // namespace kestrune::commands::remote
