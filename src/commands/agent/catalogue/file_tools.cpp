// The file tools' definitions as the model is offered them: reading, writing, listing and
// searching the project's files.
#include "commands/agent/catalogue/agent_tool_definitions.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::agent::catalogue {
using namespace detail;

ToolDefinition read_file_definition() {
  return function_tool(
      "read_file",
      "Read a file's contents. Returns the complete file. Use offset/limit for targeted reads of specific line "
      "ranges.",
      {{"full", param("boolean", "If true, return complete file without truncation (default: false)")},
       {"path", param("string", "File path relative to project root")}},
      Required{"path"});
}

ToolDefinition write_file_definition() {
  return function_tool(
      "write_file", "Write content to a file (creates or overwrites). Creates parent directories automatically.",
      {{"content", param("string", "Content to write")},
       {"path", param("string", "File path relative to project root")}},
      Required{"path", "content"});
}

ToolDefinition list_directory_definition() {
  return function_tool(
      "list_directory",
      "List files and directories at a path. Junk directories (node_modules, target, .git, dist, vendor, venv, "
      "__pycache__, .cache, coverage, etc.) and generated files (*.min.js, *.map) are auto-excluded. Use "
      "recursive=false on project root first, then recursive=true on specific subdirs like 'src'.",
      {{"path", param("string", "Directory path (default: project root)")},
       {"pattern", param("string", "Glob filter pattern (e.g. '*.rs')")},
       {"recursive",
        param("boolean", "List recursively (default: false). Avoid on project root — use on specific subdirs.")}},
      Required{"path"});
}

ToolDefinition search_code_definition() {
  return function_tool(
      "search_code",
      "Search for a regex pattern in code files using ripgrep. Returns matches with surrounding context lines and "
      "line numbers.",
      {{"case_insensitive", param("boolean", "Case insensitive search")},
       {"context_lines", param("integer", "Lines of context before and after each match (default: 2, max: 10)")},
       {"extensions", array("File extensions to filter (e.g. ['rs', 'toml'])", items_of("string"))},
       {"path", param("string", "Directory to search (default: project root)")},
       {"pattern", param("string", "Regex pattern to search for")}},
      Required{"pattern"});
}

}  // namespace kestrune::commands::agent::catalogue
