/*
 * Maps each terminal command's name to the object that handles it. A row holds only the object's
 * address, a constant expression, so the table is complete at compile time, whatever the order in
 * which the Command objects themselves are initialised. A new command needs its extern
 * declaration, its row and its definition.
 */
#pragma once
// Local terminals. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::terminal {

extern const shell::Command spawn_terminal_command, send_terminal_input_command, resize_terminal_command,
    get_terminal_output_command, rename_terminal_command, list_terminals_command, close_terminal_command,
    list_busy_terminals_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"spawn_terminal", shell::Kind::Async, &spawn_terminal_command},
    {"send_terminal_input", shell::Kind::Async, &send_terminal_input_command},
    {"resize_terminal", shell::Kind::Async, &resize_terminal_command},
    {"get_terminal_output", shell::Kind::Async, &get_terminal_output_command},
    {"rename_terminal", shell::Kind::Async, &rename_terminal_command},
    {"list_terminals", shell::Kind::Async, &list_terminals_command},
    {"close_terminal", shell::Kind::Async, &close_terminal_command},
    {"list_busy_terminals", shell::Kind::Async, &list_busy_terminals_command},
};

}  // namespace kestrune::commands::terminal
