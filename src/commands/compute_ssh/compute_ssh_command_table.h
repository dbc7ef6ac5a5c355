#pragma once
// SSH terminals to compute instances, their key pairs and key installation. The area's slice of
// the command table.

#include "shell/command.h"

namespace kestrune::commands::compute_ssh {

extern const shell::Command compute_ssh_close_command, compute_ssh_connect_command, compute_ssh_inject_key_command,
    compute_ssh_keygen_command, compute_ssh_list_command, compute_ssh_output_command, compute_ssh_resize_command,
    compute_ssh_send_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"compute_ssh_close", shell::Kind::Async, &compute_ssh_close_command},
    {"compute_ssh_connect", shell::Kind::Async, &compute_ssh_connect_command},
    {"compute_ssh_inject_key", shell::Kind::Async, &compute_ssh_inject_key_command},
    {"compute_ssh_keygen", shell::Kind::Async, &compute_ssh_keygen_command},
    {"compute_ssh_list", shell::Kind::Async, &compute_ssh_list_command},
    {"compute_ssh_output", shell::Kind::Async, &compute_ssh_output_command},
    {"compute_ssh_resize", shell::Kind::Async, &compute_ssh_resize_command},
    {"compute_ssh_send", shell::Kind::Async, &compute_ssh_send_command},
};

}  // namespace kestrune::commands::compute_ssh
