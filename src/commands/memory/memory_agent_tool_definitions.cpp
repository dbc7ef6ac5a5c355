// The memory tools' definitions as the model is offered them.
#include "commands/memory/memory_tool_table.h"
#include "tools/approval_args.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::memory {

using agent::catalogue::ToolDefinition;
using agent::tools::ApprovalArgs;
using agent::tools::ToolApprovalText;
using namespace agent::catalogue::detail;

ToolDefinition save_memory_fact_definition() {
  return function_tool(
      "save_memory_fact",
      "Save a persistent memory fact for future sessions. Use this to record: project patterns and conventions, "
      "architectural decisions, user preferences, key file purposes, debugging insights. If updating an existing "
      "fact, pass its ID in 'supersedes' to deactivate the old one and create a graph link.",
      {{"content", param("string", "The fact to remember. Be specific and concise (1-3 sentences).")},
       {"scope",
        param("string", "Where to save: 'global' for cross-session facts (default), 'session' for current session only",
              {"global", "session"})},
       {"supersedes",
        param("string",
              "ID of an existing fact this replaces (e.g. 'memory_fact:abc123'). The old fact is deactivated.")},
       {"tags", array("Tags for categorization and search (e.g. ['architecture', 'react'], ['debugging', 'auth'])",
                      items_of("string"))}},
      Required{"content", "tags"});
}

ToolDefinition search_memories_definition() {
  return function_tool(
      "search_memories",
      "Search previously saved memory facts. Returns matching facts with timestamps and tags. Use before starting "
      "work on familiar projects to recall patterns, or when you need to remember past decisions.",
      {{"max_results", param("integer", "Maximum results to return (default 10)")},
       {"query", param("string", "Search query (all terms must match, AND logic)")},
       {"scope", param("string", "Search scope: 'all' (default), 'global', or 'session:{id}'")}},
      Required{"query"});
}

ToolDefinition recall_conversation_definition() {
  return function_tool(
      "recall_conversation",
      "Recall messages from a past conversation by ID. Use to review what was discussed, what decisions were made, "
      "or what tools were used in a previous session. Combine with search_memories to find relevant conversation "
      "IDs first.",
      {{"conversation_id", param("string", "The conversation/session ID to recall")},
       {"max_messages", param("integer", "Maximum messages to return (default 50, most recent)")}},
      Required{"conversation_id"});
}

}  // namespace kestrune::commands::memory
