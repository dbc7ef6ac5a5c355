#pragma once
// The memory agent tools: facts saved and searched in the long-term memory, and past
// conversations recalled. The area's slice of the tool table.

#include "commands/memory/memory_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::memory {

agent::catalogue::ToolDefinition save_memory_fact_definition(), search_memories_definition(),
    recall_conversation_definition();

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"save_memory_fact", "memory", "Save Memory", tool_slice::allowed, nullptr, &save_memory_fact_definition,
     {tool_slice::OfferedList::agent, 14}, 18, tool_slice::bind<&tool_slice::run::save_memory_fact_tool>},
    {"search_memories", "memory", "Search Memories", tool_slice::allowed, nullptr, &search_memories_definition,
     {tool_slice::OfferedList::agent, 15}, 19, tool_slice::bind<&tool_slice::run::search_memories_tool>},
    {"recall_conversation", "memory", "Recall Conversation", tool_slice::allowed, nullptr,
     &recall_conversation_definition, {tool_slice::OfferedList::agent, 16}, 20,
     tool_slice::bind<&tool_slice::run::recall_conversation_tool>},
};

}  // namespace kestrune::commands::memory
