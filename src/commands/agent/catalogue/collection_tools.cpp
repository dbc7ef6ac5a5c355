// Hosted document collections.
#include "commands/agent/catalogue/catalogue_groups.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::agent::catalogue::detail {

void append_collection_tools(ToolList& list) {
  list.push_back(function_tool(
      "create_collection",
      "Create a new xAI Collection for long-term project knowledge. Use for: uploading codebases, storing session "
      "summaries, building persistent project memory. Collections enable semantic search across all uploaded "
      "content.",
      {{"name", param("string",
                      "Collection name (e.g. 'celestial-codex-codebase', 'algorave-snippets', 'project-decisions')")}},
      Required{"name"}));
  list.push_back(function_tool(
      "upload_to_collection",
      "Upload files from the project to an xAI Collection. Files are automatically chunked and embedded for "
      "semantic search. Upload key source files, docs, config, or summaries.",
      {{"collection_id", param("string", "Collection ID to upload to")},
       {"files", param("array", "File paths (relative to project root) to upload. Max 5 files per call.")}},
      Required{"collection_id", "files"}));
  list.push_back(function_tool(
      "search_collection",
      "Search xAI Collections for relevant content using semantic/keyword/hybrid search. Returns ranked chunks "
      "with content and metadata. Use BEFORE reading files to check if knowledge already exists. If the active "
      "profile has linked collections, collection_ids defaults to those — you can omit it.",
      {{"collection_ids",
        param("array",
              "Collection IDs to search. Optional if the profile has linked collections (will use those by default).")},
       {"max_results", param("integer", "Max results (default 5, max 20)")},
       {"mode", param("string", "Search mode: 'hybrid' (default), 'semantic', or 'keyword'")},
       {"query", param("string", "Natural language search query")}},
      Required{"query"}));
  list.push_back(function_tool(
      "list_collections",
      "List all xAI Collections available. Returns collection IDs, names, document counts. Use to find existing "
      "project collections before creating new ones.",
      {}, Required{}));
  list.push_back(function_tool(
      "delete_collection",
      "Delete an xAI Collection permanently. Requires user approval (permission-gated). Use only when archiving or "
      "cleaning up old projects.",
      {{"collection_id", param("string", "Collection ID to delete")},
       {"reason", param("string", "Why this collection should be deleted")}},
      Required{"collection_id", "reason"}));
}

}  // namespace kestrune::commands::agent::catalogue::detail
