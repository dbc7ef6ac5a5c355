#pragma once
// User and built-in extensions: listing, saving and deleting manifests, and the widgets' data
// sources. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::extensions {

extern const shell::Command list_user_extensions_command, list_extensions_command, save_user_extension_command,
    delete_user_extension_command, execute_widget_source_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"delete_user_extension", shell::Kind::Sync, &delete_user_extension_command},
    {"execute_widget_source", shell::Kind::Async, &execute_widget_source_command},
    {"list_extensions", shell::Kind::Sync, &list_extensions_command},
    {"list_user_extensions", shell::Kind::Sync, &list_user_extensions_command},
    {"save_user_extension", shell::Kind::Sync, &save_user_extension_command},
};

}  // namespace kestrune::commands::extensions
