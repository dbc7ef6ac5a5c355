#pragma once
// Provider keys and the managed mode. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::keys {

extern const shell::Command set_api_key_command, clear_api_key_command, set_use_trellion_command, set_use_proxy_command,
    get_api_key_status_command, import_quillet_key_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"clear_api_key", shell::Kind::Async, &clear_api_key_command},
    {"get_api_key_status", shell::Kind::Async, &get_api_key_status_command},
    {"import_quillet_key", shell::Kind::Async, &import_quillet_key_command},
    {"set_api_key", shell::Kind::Async, &set_api_key_command},
    {"set_use_proxy", shell::Kind::Async, &set_use_proxy_command},
    {"set_use_trellion", shell::Kind::Async, &set_use_trellion_command},
};

}  // namespace kestrune::commands::keys
