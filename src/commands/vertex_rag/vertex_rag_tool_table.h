/*
 * Joins each tool's name and label to its permission, the function that builds its definition, and
 * the code that runs it. The definitions are held as function pointers, so the table stays a
 * compile-time constant and a schema is built only when its function is called. All the rows bind
 * the same rag_tool_handler, which leaves telling the tools apart to that handler.
 */
#pragma once
// The retrieval corpus agent tools on the maker's service: corpora created, listed and deleted,
// files uploaded and listed, passages retrieved; uploading and deleting ask first. The area's slice of the tool table.

#include "commands/vertex_rag/rag_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::vertex_rag {

agent::catalogue::ToolDefinition rag_create_corpus_definition(), rag_list_corpora_definition(),
    rag_upload_file_definition(), rag_retrieve_definition(), rag_list_files_definition(),
    rag_delete_corpus_definition();

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

// The short names come through tool_slice, which keeps its using-declarations out of the enclosing
// namespace. In each row the number after the braces is one more than the number inside them, from
// 25 and 26 in the first row to 30 and 31 in the last.
inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"rag_create_corpus", "rag", "Create RAG Corpus", tool_slice::allowed, nullptr, &rag_create_corpus_definition,
     {tool_slice::OfferedList::agent, 25}, 26, nullptr,
     tool_slice::bind_routed<&tool_slice::run::rag_tool_handler>},
    {"rag_list_corpora", "rag", "List RAG Corpora", tool_slice::allowed, nullptr, &rag_list_corpora_definition,
     {tool_slice::OfferedList::agent, 26}, 27, nullptr,
     tool_slice::bind_routed<&tool_slice::run::rag_tool_handler>},
    {"rag_upload_file", "rag", "Upload to RAG", tool_slice::needs_approval, nullptr, &rag_upload_file_definition,
     {tool_slice::OfferedList::agent, 27}, 28, nullptr,
     tool_slice::bind_routed<&tool_slice::run::rag_tool_handler>},
    {"rag_retrieve", "rag", "RAG Retrieve", tool_slice::allowed, nullptr, &rag_retrieve_definition,
     {tool_slice::OfferedList::agent, 28}, 29, nullptr,
     tool_slice::bind_routed<&tool_slice::run::rag_tool_handler>},
    {"rag_list_files", "rag", "List RAG Files", tool_slice::allowed, nullptr, &rag_list_files_definition,
     {tool_slice::OfferedList::agent, 29}, 30, nullptr,
     tool_slice::bind_routed<&tool_slice::run::rag_tool_handler>},
    {"rag_delete_corpus", "rag", "Delete RAG Corpus", tool_slice::needs_approval, nullptr,
     &rag_delete_corpus_definition, {tool_slice::OfferedList::agent, 30}, 31, nullptr,
     tool_slice::bind_routed<&tool_slice::run::rag_tool_handler>},
};

}  // namespace kestrune::commands::vertex_rag
