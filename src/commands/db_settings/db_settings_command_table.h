#pragma once
// Database settings and status. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::db_settings {

extern const shell::Command db_status_command, db_get_config_command, db_set_config_command, db_test_connection_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"db_get_config", shell::Kind::Async, &db_get_config_command},
    {"db_set_config", shell::Kind::Async, &db_set_config_command},
    {"db_status", shell::Kind::Async, &db_status_command},
    {"db_test_connection", shell::Kind::Async, &db_test_connection_command},
};

}  // namespace kestrune::commands::db_settings
