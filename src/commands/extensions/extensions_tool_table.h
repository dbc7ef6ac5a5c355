#pragma once
// The agents' extension tools: "generate_extension" saves a user extension's manifest and asks
// first; a user extension's own tools (every name beginning "ext_") run by the extension's
// manifest and ask unless it lists them "whitelist". The area's slice of the tool table.

#include "commands/extensions/extension_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::extensions {

agent::tools::ToolApprovalText generate_extension_question(const agent::tools::ApprovalArgs& arguments),
    extension_tool_question(const agent::tools::ApprovalArgs& arguments);

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {.name = "generate_extension",
     .group = "extensions",
     .label = "Generate Extension",
     .tier = agent::tools::ToolPermission::needs_approval,
     .approval = &generate_extension_question,
     .listed = 94,
     .run = agent::tools::bind<&agent::executor_tools::generate_extension_tool>},
    {.name = "ext_",
     .tier = agent::tools::ToolPermission::needs_approval,
     .approval = &extension_tool_question,
     .run = agent::tools::bind<&agent::executor_tools::extension_tool_call>,
     .guard = agent::tools::GuardRule::by_extension_permission,
     .family = true},
};

}  // namespace kestrune::commands::extensions
