/*
 * Maps each compute command's name to its kind and its command object, so that a command can be
 * found by name without this header knowing any handler.
 */
#pragma once
// Cloud compute: templates, instances, provision, transfer, tear-down and remote commands. The
// area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::compute {

extern const shell::Command compute_execute_command, compute_instance_status_command,
    compute_list_instances_command, compute_provision_command, compute_teardown_command,
    compute_templates_command, compute_transfer_command;

// Only addresses are stored, so the table can be a compile-time constant. A new command needs both
// an extern declaration above and a row here.
inline constexpr shell::CommandEntry kCommands[] = {
    {"compute_execute", shell::Kind::Async, &compute_execute_command},
    {"compute_instance_status", shell::Kind::Async, &compute_instance_status_command},
    {"compute_list_instances", shell::Kind::Async, &compute_list_instances_command},
    {"compute_provision", shell::Kind::Async, &compute_provision_command},
    {"compute_teardown", shell::Kind::Async, &compute_teardown_command},
    {"compute_templates", shell::Kind::Async, &compute_templates_command},
    {"compute_transfer", shell::Kind::Async, &compute_transfer_command},
};

}  // namespace kestrune::commands::compute
