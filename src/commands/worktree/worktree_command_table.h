#pragma once
// Worktree arenas. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::worktree {

extern const shell::Command wt_create_arena_command, wt_list_arenas_command, wt_get_arena_command,
    wt_get_models_command, wt_get_logs_command, wt_get_diffs_command, wt_cancel_arena_command,
    wt_accept_winner_command, wt_cleanup_arena_command, wt_get_confinement_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"wt_accept_winner", shell::Kind::Async, &wt_accept_winner_command},
    {"wt_cancel_arena", shell::Kind::Async, &wt_cancel_arena_command},
    {"wt_cleanup_arena", shell::Kind::Async, &wt_cleanup_arena_command},
    {"wt_create_arena", shell::Kind::Async, &wt_create_arena_command},
    {"wt_get_arena", shell::Kind::Async, &wt_get_arena_command},
    {"wt_get_confinement", shell::Kind::Async, &wt_get_confinement_command},
    {"wt_get_diffs", shell::Kind::Async, &wt_get_diffs_command},
    {"wt_get_logs", shell::Kind::Async, &wt_get_logs_command},
    {"wt_get_models", shell::Kind::Async, &wt_get_models_command},
    {"wt_list_arenas", shell::Kind::Async, &wt_list_arenas_command},
};

}  // namespace kestrune::commands::worktree
