#pragma once
// Deep research tasks: the area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::deep_research {

extern const shell::Command deep_research_start_command, deep_research_status_command,
    deep_research_get_report_command, deep_research_list_command, deep_research_cancel_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"deep_research_cancel", shell::Kind::Async, &deep_research_cancel_command},
    {"deep_research_get_report", shell::Kind::Async, &deep_research_get_report_command},
    {"deep_research_list", shell::Kind::Async, &deep_research_list_command},
    {"deep_research_start", shell::Kind::Async, &deep_research_start_command},
    {"deep_research_status", shell::Kind::Async, &deep_research_status_command},
};

}  // namespace kestrune::commands::deep_research
