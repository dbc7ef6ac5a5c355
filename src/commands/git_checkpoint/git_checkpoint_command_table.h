#pragma once
// Agent-session checkpoints. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::git_checkpoint {

extern const shell::Command git_session_start_command, git_checkpoint_now_command, git_get_session_info_command,
    git_revert_command, git_session_end_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"git_checkpoint_now", shell::Kind::Async, &git_checkpoint_now_command},
    {"git_get_session_info", shell::Kind::Async, &git_get_session_info_command},
    {"git_revert", shell::Kind::Async, &git_revert_command},
    {"git_session_end", shell::Kind::Async, &git_session_end_command},
    {"git_session_start", shell::Kind::Async, &git_session_start_command},
};

}  // namespace kestrune::commands::git_checkpoint
