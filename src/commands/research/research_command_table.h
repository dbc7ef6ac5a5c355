#pragma once
// Iterative research reports: the area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::research {

extern const shell::Command research_start_command, research_list_command, research_get_command,
    research_search_command, research_delete_command, research_export_md_command, research_cancel_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"research_cancel", shell::Kind::Async, &research_cancel_command},
    {"research_delete", shell::Kind::Async, &research_delete_command},
    {"research_export_md", shell::Kind::Async, &research_export_md_command},
    {"research_get", shell::Kind::Async, &research_get_command},
    {"research_list", shell::Kind::Async, &research_list_command},
    {"research_search", shell::Kind::Async, &research_search_command},
    {"research_start", shell::Kind::Async, &research_start_command},
};

}  // namespace kestrune::commands::research
