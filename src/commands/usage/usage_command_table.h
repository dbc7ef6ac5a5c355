#pragma once
// Usage records, summaries and folders. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::usage {

extern const shell::Command record_usage_command, get_usage_records_command, get_usage_summary_command,
    set_sandbox_path_command, get_app_data_dir_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"get_app_data_dir", shell::Kind::Async, &get_app_data_dir_command},
    {"get_usage_records", shell::Kind::Async, &get_usage_records_command},
    {"get_usage_summary", shell::Kind::Async, &get_usage_summary_command},
    {"record_usage", shell::Kind::Async, &record_usage_command},
    {"set_sandbox_path", shell::Kind::Async, &set_sandbox_path_command},
};

}  // namespace kestrune::commands::usage
