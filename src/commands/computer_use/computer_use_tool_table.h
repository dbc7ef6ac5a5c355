#pragma once
// The agents' "computer_use" tool: a computer-use session the agent run drives itself, so no
// executor or router answers it. The area's slice of the tool table.

#include "tools/tool_entry.h"

namespace kestrune::commands::computer_use {

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {.name = "computer_use",
     .group = "browser",
     .label = "Computer Use",
     .tier = agent::tools::ToolPermission::needs_approval,
     .listed = 67},
};

}  // namespace kestrune::commands::computer_use
