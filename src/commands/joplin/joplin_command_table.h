#pragma once
// Joplin notes through the Web Clipper service. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::joplin {

extern const shell::Command joplin_list_notebooks_command, joplin_ping_command, joplin_save_note_command,
    joplin_search_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"joplin_list_notebooks", shell::Kind::Async, &joplin_list_notebooks_command},
    {"joplin_ping", shell::Kind::Async, &joplin_ping_command},
    {"joplin_save_note", shell::Kind::Async, &joplin_save_note_command},
    {"joplin_search", shell::Kind::Async, &joplin_search_command},
};

}  // namespace kestrune::commands::joplin
