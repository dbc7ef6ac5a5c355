// Cloud file push, commands and code.
#include "commands/agent/catalogue/agent_tool_definitions.h"
#include "commands/agent/catalogue/catalogue_groups.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::agent::catalogue::detail {

void append_command_tools(ToolList& list) {
  list.push_back(function_tool(
      "cloud_sync_file",
      "Push a local file to SurrealDB Cloud so it can be pulled on another device (e.g. mobile → desktop or "
      "desktop → mobile). Reads the file at 'path', uploads it, and returns a transfer ID. Requires an active "
      "SurrealDB Cloud connection (Settings > Cloud Sync).",
      {{"path", param("string", "Relative or absolute path to the file to push")}}, Required{"path"}));
}

}  // namespace kestrune::commands::agent::catalogue::detail

namespace kestrune::commands::agent::catalogue {
using namespace detail;

ToolDefinition execute_command_definition() {
  return function_tool(
      "execute_command",
      "Execute a shell command in the project directory. Use for git, build tools, verification, etc. Set "
      "timeout_secs for long-running commands like builds or tests.",
      {{"args", param("array", "Command arguments")},
       {"command", param("string", "Command to run (e.g. 'cargo', 'npm', 'git')")},
       {"timeout_secs",
        param("integer",
              "Max execution time in seconds (default: 30, max: 300). Use higher values for builds/tests.")}},
      Required{"command"});
}

ToolDefinition execute_code_definition() {
  return function_tool("execute_code", "Execute code in a programming language (python, javascript, bash, rust, go, zig)",
                       {{"code", param("string", "Code to execute")},
                        {"language", param("string", "Language: python, javascript, bash, rust, go, zig")}},
                       Required{"language", "code"});
}

}  // namespace kestrune::commands::agent::catalogue
