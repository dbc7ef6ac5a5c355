#pragma once
// The video assembly agent tool: gallery images and videos rendered into one video, after
// asking. The area's slice of the tool table.

#include "commands/video_editor/assemble_video_tool.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::video_editor {

agent::catalogue::ToolDefinition assemble_video_definition();

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"assemble_video", "media", "Assemble Video", tool_slice::needs_approval, nullptr, &assemble_video_definition,
     {tool_slice::OfferedList::agent, 12}, 17, nullptr,
     tool_slice::bind_routed<&tool_slice::run::assemble_video_handler>},
};

}  // namespace kestrune::commands::video_editor
