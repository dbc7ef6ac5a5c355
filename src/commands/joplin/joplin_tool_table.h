#pragma once
// The agents' Joplin note tools: notes searched, and saved after asking. The area's slice of the tool table.

#include "commands/joplin/joplin_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::joplin {

agent::catalogue::ToolDefinition joplin_search_definition(), joplin_save_note_definition();

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"joplin_search", "notes", "Search Notes", tool_slice::allowed, nullptr, &joplin_search_definition,
     {tool_slice::OfferedList::browser_and_search, 11}, 79,
     tool_slice::bind<&tool_slice::run::joplin_tool_call>},
    {"joplin_save_note", "notes", "Save Note", tool_slice::needs_approval, nullptr, &joplin_save_note_definition,
     {tool_slice::OfferedList::browser_and_search, 12}, 80,
     tool_slice::bind<&tool_slice::run::joplin_tool_call>},
};

}  // namespace kestrune::commands::joplin
