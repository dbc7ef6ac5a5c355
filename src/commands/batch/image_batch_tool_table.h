#pragma once
// The agents' image batch tool: many image prompts submitted as one batch job. The area's slice of
// the tool table, beside the batch job tools (batch_tool_table.h).

#include "commands/batch/image_batch_tool.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::batch {

agent::catalogue::ToolDefinition batch_images_definition();

inline constexpr agent::tools::ToolEntry kImageBatchAgentTools[] = {
    {.name = "batch_images",
     .tier = agent::tools::ToolPermission::allowed,
     .arguments = &batch_images_definition,
     .offered = {agent::tools::OfferedList::agent, 36},
     .routed = agent::tools::bind_routed<&agent::tools::batch_images_routed>},
};

}  // namespace kestrune::commands::batch
