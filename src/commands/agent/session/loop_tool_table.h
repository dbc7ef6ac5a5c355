#pragma once
// The tools the agent loop runs itself (a sub-agent, deep research, a batch of elevated commands
// the user approves together) and the memory tools' old names the run's prompt still teaches,
// the loop's slice of the tool table. None has a body here: the loop answers the first three
// before the router, which refuses them; the old names are the router's aliases.

#include "commands/agent/catalogue/agent_tool_definitions.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::agent::session {

inline constexpr tools::ToolEntry kLoopTools[] = {
    {.name = "spawn_sub_agent", .group = "agent", .label = "Spawn Sub-Agent", .tier = tools::ToolPermission::allowed,
     .arguments = &catalogue::spawn_sub_agent_definition, .offered = {tools::OfferedList::agent, 17}, .listed = 86},
    {.name = "start_research", .tier = tools::ToolPermission::allowed,
     .arguments = &catalogue::start_research_definition, .offered = {tools::OfferedList::agent, 18}},
    {.name = "request_pseudo", .tier = tools::ToolPermission::allowed,
     .arguments = &catalogue::request_pseudo_definition, .offered = {tools::OfferedList::agent, 19}},
    {.name = "save_knowledge", .tier = tools::ToolPermission::allowed},
    {.name = "search_knowledge", .tier = tools::ToolPermission::allowed},
};

}  // namespace kestrune::commands::agent::session
