#pragma once
// The component library in the database. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::component_library {

extern const shell::Command component_library_list_command, component_library_save_command,
    component_library_get_command, component_library_delete_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"component_library_delete", shell::Kind::Async, &component_library_delete_command},
    {"component_library_get", shell::Kind::Async, &component_library_get_command},
    {"component_library_list", shell::Kind::Async, &component_library_list_command},
    {"component_library_save", shell::Kind::Async, &component_library_save_command},
};

}  // namespace kestrune::commands::component_library
