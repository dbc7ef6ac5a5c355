// The whole tool list of a planning run: reading, research and memory, a plan writer confined to
// plans/, a read-only shell, then the task board.
#include "tools/schema_builders.h"
#include "commands/agent/catalogue/catalogue_lists.h"
#include "tools/tool_table.h"

namespace kestrune::commands::agent::catalogue {
using namespace detail;

ToolList planning_profile_tools() {
  ToolList list;
  list.reserve(16);
  list.push_back(server_tool("code_execution"));
  list.push_back(server_tool("web_search"));
  list.push_back(function_tool(
      "read_file",
      "Read a file's contents. Returns the complete file. Use offset/limit for targeted reads of specific line "
      "ranges.",
      {{"full", param("boolean", "If true, return complete file without truncation (default: false)")},
       {"path", param("string", "File path relative to project root")}},
      Required{"path"}));
  list.push_back(function_tool(
      "list_directory",
      "List files and directories at a path. Junk directories (node_modules, target, .git, dist, etc.) are "
      "auto-excluded.",
      {{"path", param("string", "Directory path (default: project root)")},
       {"pattern", param("string", "Glob filter pattern (e.g. '*.rs')")},
       {"recursive", param("boolean", "List recursively (default: false). Avoid on project root.")}},
      Required{"path"}));
  list.push_back(function_tool(
      "search_code",
      "Search for a regex pattern in code files using ripgrep. Returns matches with surrounding context lines and "
      "line numbers.",
      {{"case_insensitive", param("boolean", "Case insensitive search")},
       {"context_lines", param("integer", "Lines of context before and after each match (default: 2, max: 10)")},
       {"extensions", array("File extensions to filter (e.g. ['rs', 'toml'])", items_of("string"))},
       {"path", param("string", "Directory to search (default: project root)")},
       {"pattern", param("string", "Regex pattern to search for")}},
      Required{"pattern"}));
  list.push_back(function_tool(
      "save_memory_fact",
      "Save a persistent memory fact for future sessions. If updating an existing fact, pass its ID in "
      "'supersedes' to deactivate the old one and create a graph link.",
      {{"content", param("string", "The fact to remember (1-3 sentences).")},
       {"scope", param("string", "Where to save: 'global' (default) or 'session'", {"global", "session"})},
       {"supersedes",
        param("string",
              "ID of an existing fact this replaces (e.g. 'memory_fact:abc123'). The old fact is deactivated.")},
       {"tags", array("Tags for categorization and search", items_of("string"))}},
      Required{"content", "tags"}));
  list.push_back(
      function_tool("search_memories", "Search previously saved memory facts.",
                    {{"max_results", param("integer", "Maximum results (default 10)")},
                     {"query", param("string", "Search query")},
                     {"scope", param("string", "Search scope: 'all' (default), 'global', or 'session:{id}'")}},
                    Required{"query"}));
  list.push_back(function_tool("recall_conversation", "Recall messages from a past conversation by ID.",
                               {{"conversation_id", param("string", "The conversation/session ID to recall")},
                                {"max_messages", param("integer", "Maximum messages to return (default 50)")}},
                               Required{"conversation_id"}));
  list.push_back(function_tool(
      "start_research",
      "Run deep autonomous web research on a topic. Searches multiple sources, cross-references findings, and "
      "produces a comprehensive markdown report with citations. Use for questions requiring thorough analysis, "
      "current information from multiple sources, or comparative research. Returns the report content and a saved "
      "report ID.",
      {{"depth", param("string", "Research depth. quick=4 steps, standard=10, deep=20. Default: standard",
                       {"quick", "standard", "deep"})},
       {"goal", param("string", "Optional focus or angle for the research")},
       {"query", param("string", "The research question or topic to investigate")}},
      Required{"query"}));
  list.push_back(function_tool(
      "execute_command",
      "Run a shell command for read-only exploration. Use for: ls, find, cat, head, wc, tree, git log, git diff, "
      "git status, grep, which, file, du. Do NOT modify files or run destructive commands — this is for "
      "investigation only.",
      {{"args", array("Command arguments", items_of("string"))},
       {"command", param("string", "Command to run (read-only exploration only)")}},
      Required{"command"}));
  tools::insert_offered(list, tools::OfferedList::planning);
  for (auto& task_tool : task_board_tools()) list.push_back(std::move(task_tool));
  return list;
}

}  // namespace kestrune::commands::agent::catalogue
