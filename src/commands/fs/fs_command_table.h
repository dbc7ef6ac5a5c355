#pragma once
// The page's file commands. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::fs {

extern const shell::Command fs_list_dir_command, fs_list_all_files_command, fs_read_file_command,
    fs_write_file_command, fs_create_file_command, fs_create_dir_command, fs_rename_command, fs_delete_command,
    fs_search_in_files_command, editor_recovery_save_command, editor_recovery_load_command,
    editor_recovery_clear_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"fs_list_dir", shell::Kind::Async, &fs_list_dir_command},
    {"fs_list_all_files", shell::Kind::Async, &fs_list_all_files_command},
    {"fs_read_file", shell::Kind::Async, &fs_read_file_command},
    {"fs_write_file", shell::Kind::Async, &fs_write_file_command},
    {"fs_create_file", shell::Kind::Async, &fs_create_file_command},
    {"fs_create_dir", shell::Kind::Async, &fs_create_dir_command},
    {"fs_rename", shell::Kind::Async, &fs_rename_command},
    {"fs_delete", shell::Kind::Async, &fs_delete_command},
    {"fs_search_in_files", shell::Kind::Async, &fs_search_in_files_command},
    {"editor_recovery_save", shell::Kind::Async, &editor_recovery_save_command},
    {"editor_recovery_load", shell::Kind::Async, &editor_recovery_load_command},
    {"editor_recovery_clear", shell::Kind::Async, &editor_recovery_clear_command},
};

}  // namespace kestrune::commands::fs
