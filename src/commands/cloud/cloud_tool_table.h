#pragma once
// The agents' cloud tool: one project file pushed for the user's other devices. The area's slice
// of the tool table.

#include "commands/cloud/cloud_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::cloud {

agent::catalogue::ToolDefinition cloud_sync_file_definition();

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {.name = "cloud_sync_file",
     .tier = agent::tools::ToolPermission::allowed,
     .arguments = &cloud_sync_file_definition,
     .offered = {agent::tools::OfferedList::agent, 47},
     .run = agent::tools::bind<&agent::executor_tools::cloud_sync_file_branch>},
};

}  // namespace kestrune::commands::cloud
