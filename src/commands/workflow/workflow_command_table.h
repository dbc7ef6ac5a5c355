/*
 * Ties each workflow command's name to a command object defined in another source file. Only
 * addresses are stored, so the table is a compile-time constant even though the objects are built
 * elsewhere.
 */
#pragma once
// Node-graph workflows. The area's slice of the command table: every command runs as a task.

#include "shell/command.h"

namespace kestrune::commands::workflow {

// Without extern, each of these const objects would be private to the file that includes this
// header and would need an initialiser here.
extern const shell::Command workflow_list_command, workflow_load_command, workflow_save_command,
    workflow_delete_command, workflow_list_profiles_command, workflow_save_profile_command,
    workflow_delete_profile_command, workflow_execute_command, workflow_resume_node_command,
    workflow_cancel_command;

// Entries are kept in order of name; a new command needs both a declaration above and a line here.
inline constexpr shell::CommandEntry kCommands[] = {
    {"workflow_cancel", shell::Kind::Async, &workflow_cancel_command},
    {"workflow_delete", shell::Kind::Async, &workflow_delete_command},
    {"workflow_delete_profile", shell::Kind::Async, &workflow_delete_profile_command},
    {"workflow_execute", shell::Kind::Async, &workflow_execute_command},
    {"workflow_list", shell::Kind::Async, &workflow_list_command},
    {"workflow_list_profiles", shell::Kind::Async, &workflow_list_profiles_command},
    {"workflow_load", shell::Kind::Async, &workflow_load_command},
    {"workflow_resume_node", shell::Kind::Async, &workflow_resume_node_command},
    {"workflow_save", shell::Kind::Async, &workflow_save_command},
    {"workflow_save_profile", shell::Kind::Async, &workflow_save_profile_command},
};

}  // namespace kestrune::commands::workflow
