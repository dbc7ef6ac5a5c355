#pragma once
// The agent's own service tools: the guide's pages and plan files in the project's "plans"
// folder, which the agent's plan saving writes too. The agent's slice of the tool table.

#include "commands/agent/executor_tools/service_tools.h"
#include "commands/agent/executor_tools/tool_docs.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::agent::executor_tools {

catalogue::ToolDefinition write_plan_file_definition();
tools::ToolApprovalText write_plan_file_question(const tools::ApprovalArgs& arguments);

inline constexpr tools::ToolEntry kServiceAgentTools[] = {
    {.name = "write_plan_file",
     .group = "code",
     .label = "Write Plan",
     .tier = tools::ToolPermission::needs_approval,
     .approval = &write_plan_file_question,
     .arguments = &write_plan_file_definition,
     .offered = {tools::OfferedList::planning, 5},
     .listed = 10,
     .run = tools::bind<&write_plan_file_branch>},
    {.name = "get_tool_docs",
     .group = "agent",
     .label = "Tool Docs",
     .tier = tools::ToolPermission::allowed,
     .listed = 85,
     .routed = tools::bind_routed<&get_tool_docs_handler>},
};

}  // namespace kestrune::commands::agent::executor_tools
