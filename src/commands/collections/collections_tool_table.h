#pragma once
// The collection agent tools: the maker's hosted document collections listed, created, searched,
// filled and deleted; uploading and deleting ask first. The area's slice of the tool table.

#include "commands/collections/collection_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::collections {

agent::catalogue::ToolDefinition create_collection_definition(), upload_to_collection_definition(),
    search_collection_definition(), list_collections_definition(), delete_collection_definition();
agent::tools::ToolApprovalText upload_to_collection_question(const agent::tools::ApprovalArgs&arguments),
    delete_collection_question(const agent::tools::ApprovalArgs&arguments);

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"create_collection", "collections", "Create Collection", tool_slice::allowed, nullptr,
     &create_collection_definition, {tool_slice::OfferedList::agent, 20}, 21,
     tool_slice::bind<&tool_slice::run::create_collection_tool>},
    {"upload_to_collection", "collections", "Upload to Collection", tool_slice::needs_approval,
     &upload_to_collection_question, &upload_to_collection_definition, {tool_slice::OfferedList::agent, 21}, 22,
     tool_slice::bind<&tool_slice::run::upload_to_collection_tool>},
    {"search_collection", "collections", "Search Collection", tool_slice::allowed, nullptr,
     &search_collection_definition, {tool_slice::OfferedList::agent, 22}, 23,
     tool_slice::bind<&tool_slice::run::search_collection_tool>},
    {"list_collections", "collections", "List Collections", tool_slice::allowed, nullptr, &list_collections_definition,
     {tool_slice::OfferedList::agent, 23}, 24, tool_slice::bind<&tool_slice::run::list_collections_tool>},
    {"delete_collection", "collections", "Delete Collection", tool_slice::needs_approval, &delete_collection_question,
     &delete_collection_definition, {tool_slice::OfferedList::agent, 24}, 25,
     tool_slice::bind<&tool_slice::run::delete_collection_tool>},
};

}  // namespace kestrune::commands::collections
