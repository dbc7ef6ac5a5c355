#pragma once
// The database console. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::surreal {

extern const shell::Command surreal_overview_command, surreal_info_command, surreal_table_info_command,
    surreal_browse_table_command, surreal_query_command, surreal_get_alerts_command, surreal_acknowledge_alert_command,
    surreal_clear_alerts_command, surreal_tool_perf_command, surreal_memory_stats_command,
    surreal_memory_search_command, surreal_memory_fact_detail_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"surreal_acknowledge_alert", shell::Kind::Async, &surreal_acknowledge_alert_command},
    {"surreal_browse_table", shell::Kind::Async, &surreal_browse_table_command},
    {"surreal_clear_alerts", shell::Kind::Async, &surreal_clear_alerts_command},
    {"surreal_get_alerts", shell::Kind::Async, &surreal_get_alerts_command},
    {"surreal_info", shell::Kind::Async, &surreal_info_command},
    {"surreal_memory_fact_detail", shell::Kind::Async, &surreal_memory_fact_detail_command},
    {"surreal_memory_search", shell::Kind::Async, &surreal_memory_search_command},
    {"surreal_memory_stats", shell::Kind::Async, &surreal_memory_stats_command},
    {"surreal_overview", shell::Kind::Async, &surreal_overview_command},
    {"surreal_query", shell::Kind::Async, &surreal_query_command},
    {"surreal_table_info", shell::Kind::Async, &surreal_table_info_command},
    {"surreal_tool_perf", shell::Kind::Async, &surreal_tool_perf_command},
};

}  // namespace kestrune::commands::surreal
