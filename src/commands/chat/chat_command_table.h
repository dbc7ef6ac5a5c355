#pragma once
// The chat, its stop command and the page download. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::chat {

extern const shell::Command generate_text_command, cancel_generation_command, download_webpage_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"cancel_generation", shell::Kind::Async, &cancel_generation_command},
    {"download_webpage", shell::Kind::Async, &download_webpage_command},
    {"generate_text", shell::Kind::Async, &generate_text_command},
};

}  // namespace kestrune::commands::chat
