// The retrieval corpus tools' definitions as the model is offered them.
#include "commands/vertex_rag/vertex_rag_tool_table.h"
#include "tools/approval_args.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::vertex_rag {

using agent::catalogue::ToolDefinition;
using agent::tools::ApprovalArgs;
using agent::tools::ToolApprovalText;
using namespace agent::catalogue::detail;

// Properties stand in alphabetical order, and what a call must carry is named apart in Required,
// so description may be left out here while display_name may not. The name string also stands in
// the kAgentTools row that points at this function; a rename touches both.
ToolDefinition rag_create_corpus_definition() {
  return function_tool(
      "rag_create_corpus",
      "Create a Vertex AI RAG corpus (knowledge base). Automatically embeds uploaded files with text-embedding-005 "
      "for semantic search. Use for project documentation, codebases, or reference material that needs fast "
      "retrieval.",
      {{"description", param("string", "Brief description of the corpus contents")},
       {"display_name", param("string", "Human-readable corpus name (e.g. 'project-docs', 'codebase-v2')")}},
      Required{"display_name"});
}

// Both the property list and Required are empty, so the schema asks the model for no arguments.
ToolDefinition rag_list_corpora_definition() {
  return function_tool("rag_list_corpora",
                       "List all Vertex AI RAG corpora. Returns corpus IDs, names, file counts, and creation times.",
                       {}, Required{});
}

// The limits (5 files, 1MB) and the defaults (512 and 100 tokens) are only told to the model as
// prose; the schema built here carries types and required names, not those numbers.
ToolDefinition rag_upload_file_definition() {
  return function_tool(
      "rag_upload_file",
      "Upload files from the project to a Vertex AI RAG corpus. Files are chunked and embedded automatically for "
      "semantic retrieval. Max 5 files per call, 1MB per file.",
      {{"chunk_overlap", param("integer", "Chunk overlap in tokens (default 100)")},
       {"chunk_size", param("integer", "Chunk size in tokens (default 512)")},
       {"corpus_id", param("string", "RAG corpus ID to upload to")},
       {"files", array("File paths (relative to project root) to upload. Max 5 per call.", items_of("string"))}},
      Required{"corpus_id", "files"});
}

ToolDefinition rag_retrieve_definition() {
  return function_tool(
      "rag_retrieve",
      "Search a Vertex AI RAG corpus for relevant content. Returns ranked text chunks with similarity scores. Use "
      "for finding relevant code, docs, or reference material.",
      {{"corpus_id", param("string", "RAG corpus ID to search")},
       {"query", param("string", "Natural language search query")},
       {"similarity_threshold", param("number", "Minimum similarity score (0.0-1.0, optional)")},
       {"top_k", param("integer", "Max results to return (default 10, max 20)")}},
      Required{"corpus_id", "query"});
}

ToolDefinition rag_list_files_definition() {
  return function_tool("rag_list_files", "List files in a Vertex AI RAG corpus. Shows file IDs, names, and sizes.",
                       {{"corpus_id", param("string", "RAG corpus ID")}}, Required{"corpus_id"});
}

// The approval sentence only informs the model; the permission itself is the needs_approval value
// in this tool's kAgentTools row.
ToolDefinition rag_delete_corpus_definition() {
  return function_tool("rag_delete_corpus", "Delete a Vertex AI RAG corpus and all its files. Requires user approval.",
                       {{"corpus_id", param("string", "RAG corpus ID to delete")},
                        {"force", param("boolean", "Force delete even if corpus has files (default false)")}},
                       Required{"corpus_id"});
}

}  // namespace kestrune::commands::vertex_rag
