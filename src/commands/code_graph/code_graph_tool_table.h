/*
 * Describes the code graph's agent tools as compile-time rows that join a name and label with a
 * permission, a function giving the tool's definition and a body to run. Reading tools are allowed
 * outright and have no question; the others need approval and name the function that words it. The
 * definition and question functions are only declared here, and the rows hold their addresses.
 */
#pragma once
// The code graph's agent tools: searching and reading the graph, and the three that change it
// (ingest, embed, update), which ask first. The area's slice of the tool table.

#include "commands/code_graph/graph_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::code_graph {

agent::catalogue::ToolDefinition graph_search_definition(), graph_context_definition(), graph_file_definition(),
    graph_stats_definition(), graph_ingest_definition(), graph_embed_definition(), graph_update_definition(),
    graph_semantic_search_definition(), graph_find_similar_definition();
agent::tools::ToolApprovalText graph_ingest_question(const agent::tools::ApprovalArgs&arguments),
    graph_update_question(const agent::tools::ApprovalArgs&arguments),
    graph_embed_question(const agent::tools::ApprovalArgs&arguments);

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
// All rows share this one body, so a row does not by itself select different code. The
// using-declarations stay inside tool_slice to keep short names such as allowed out of the wider
// namespace.
inline constexpr auto kGraphBody = agent::tools::bind<&graph_tool_call>;
}  // namespace tool_slice

// The numbers in braces run from 50 to 58 without a repeat but not in row order, as ingest has 54
// after find similar's 58; the number after them rises by one per row from 37 to 45.
inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"graph_search", "graph", "Graph Search", tool_slice::allowed, nullptr, &graph_search_definition,
     {tool_slice::OfferedList::agent, 50}, 37, tool_slice::kGraphBody},
    {"graph_context", "graph", "Graph Context", tool_slice::allowed, nullptr, &graph_context_definition,
     {tool_slice::OfferedList::agent, 51}, 38, tool_slice::kGraphBody},
    {"graph_file", "graph", "Graph File", tool_slice::allowed, nullptr, &graph_file_definition,
     {tool_slice::OfferedList::agent, 52}, 39, tool_slice::kGraphBody},
    {"graph_stats", "graph", "Graph Stats", tool_slice::allowed, nullptr, &graph_stats_definition,
     {tool_slice::OfferedList::agent, 53}, 40, tool_slice::kGraphBody},
    {"graph_semantic_search", "graph", "Semantic Search", tool_slice::allowed, nullptr,
     &graph_semantic_search_definition, {tool_slice::OfferedList::agent, 57}, 41, tool_slice::kGraphBody},
    {"graph_find_similar", "graph", "Find Similar", tool_slice::allowed, nullptr, &graph_find_similar_definition,
     {tool_slice::OfferedList::agent, 58}, 42, tool_slice::kGraphBody},
    {"graph_ingest", "graph", "Graph Ingest", tool_slice::needs_approval, &graph_ingest_question,
     &graph_ingest_definition, {tool_slice::OfferedList::agent, 54}, 43, tool_slice::kGraphBody},
    {"graph_embed", "graph", "Graph Embed", tool_slice::needs_approval, &graph_embed_question, &graph_embed_definition,
     {tool_slice::OfferedList::agent, 55}, 44, tool_slice::kGraphBody},
    {"graph_update", "graph", "Graph Update", tool_slice::needs_approval, &graph_update_question,
     &graph_update_definition, {tool_slice::OfferedList::agent, 56}, 45, tool_slice::kGraphBody},
};

}  // namespace kestrune::commands::code_graph
