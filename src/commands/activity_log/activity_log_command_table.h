#pragma once
// The activity log: queries, one entry, statistics, sources, clearing and export. The area's
// slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::activity_log {

extern const shell::Command activity_log_query_command, activity_log_entry_command, activity_log_stats_command,
    activity_log_sources_command, activity_log_clear_command, activity_log_export_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"activity_log_clear", shell::Kind::Async, &activity_log_clear_command},
    {"activity_log_entry", shell::Kind::Async, &activity_log_entry_command},
    {"activity_log_export", shell::Kind::Async, &activity_log_export_command},
    {"activity_log_query", shell::Kind::Async, &activity_log_query_command},
    {"activity_log_sources", shell::Kind::Async, &activity_log_sources_command},
    {"activity_log_stats", shell::Kind::Async, &activity_log_stats_command},
};

}  // namespace kestrune::commands::activity_log
