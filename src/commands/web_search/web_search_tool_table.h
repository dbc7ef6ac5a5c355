#pragma once
// The agents' web search tools: Brave's results and answers (or the maker's service) and Google
// Search grounding. The area's slice of the tool table.

#include "commands/web_search/agent_search_tools.h"
#include "commands/web_search/google_search_tool.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::web_search {

agent::catalogue::ToolDefinition brave_search_definition(), brave_answer_definition(), google_search_definition();

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"brave_search", "search", "Web Search", tool_slice::allowed, nullptr, &brave_search_definition,
     {tool_slice::OfferedList::browser_and_search, 8}, 76, tool_slice::bind<&tool_slice::run::brave_search_branch>},
    {"brave_answer", "search", "Web Answer", tool_slice::allowed, nullptr, &brave_answer_definition,
     {tool_slice::OfferedList::browser_and_search, 9}, 77, tool_slice::bind<&tool_slice::run::brave_answer_branch>},
    {.name = "google_search",
     .group = "search",
     .label = "Google Search",
     .tier = tool_slice::allowed,
     .arguments = &google_search_definition,
     .offered = {tool_slice::OfferedList::browser_and_search, 10},
     .listed = 78,
     .routed = tool_slice::bind_routed<&google_search_routed>},
};

}  // namespace kestrune::commands::web_search
