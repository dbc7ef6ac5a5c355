/*
 * Pairs each command name with the address of its Command object, leaving the objects to be
 * defined beside their handlers.
 */
#pragma once
// The blackboard. The area's slice of the command table: six commands on the calling thread.

#include "shell/command.h"

namespace kestrune::commands::blackboard {

// Constants at namespace scope have internal linkage by default; extern, seen by the defining file
// through this header, lets the table link to them.
extern const shell::Command blackboard_create_workflow_command, blackboard_get_workflow_command,
    blackboard_set_workflow_command, blackboard_advance_phase_command, blackboard_get_context_command,
    blackboard_append_context_command;

// Can be constexpr because the address of a static object is a constant, even before its value is
// known.
inline constexpr shell::CommandEntry kCommands[] = {
    {"blackboard_advance_phase", shell::Kind::Sync, &blackboard_advance_phase_command},
    {"blackboard_append_context", shell::Kind::Sync, &blackboard_append_context_command},
    {"blackboard_create_workflow", shell::Kind::Sync, &blackboard_create_workflow_command},
    {"blackboard_get_context", shell::Kind::Sync, &blackboard_get_context_command},
    {"blackboard_get_workflow", shell::Kind::Sync, &blackboard_get_workflow_command},
    {"blackboard_set_workflow", shell::Kind::Sync, &blackboard_set_workflow_command},
};

}  // namespace kestrune::commands::blackboard
