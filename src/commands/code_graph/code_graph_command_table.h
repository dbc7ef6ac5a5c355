#pragma once
// The code graph: ingest, projects. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::code_graph {

extern const shell::Command graph_ingest_command, graph_clear_command, graph_list_projects_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"graph_clear", shell::Kind::Async, &graph_clear_command},
    {"graph_ingest", shell::Kind::Async, &graph_ingest_command},
    {"graph_list_projects", shell::Kind::Async, &graph_list_projects_command},
};

}  // namespace kestrune::commands::code_graph
