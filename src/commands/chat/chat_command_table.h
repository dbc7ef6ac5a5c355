#pragma once
// The chat, its stop command, prompt ideas, the chat media store and the page download. The
// area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::chat {

extern const shell::Command generate_text_command, cancel_generation_command, download_webpage_command,
    generate_prompt_idea_command, save_chat_media_command, load_chat_media_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"cancel_generation", shell::Kind::Async, &cancel_generation_command},
    {"download_webpage", shell::Kind::Async, &download_webpage_command},
    {"generate_prompt_idea", shell::Kind::Async, &generate_prompt_idea_command},
    {"generate_text", shell::Kind::Async, &generate_text_command},
    {"load_chat_media", shell::Kind::Async, &load_chat_media_command},
    {"save_chat_media", shell::Kind::Async, &save_chat_media_command},
};

}  // namespace kestrune::commands::chat
