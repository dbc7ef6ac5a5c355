// The cloud tool's definition as the model is offered it.
#include "commands/cloud/cloud_tool_table.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::cloud {

using agent::catalogue::ToolDefinition;
using namespace agent::catalogue::detail;

ToolDefinition cloud_sync_file_definition() {
  return function_tool(
      "cloud_sync_file",
      "Push a local file to SurrealDB Cloud so it can be pulled on another device (e.g. mobile → desktop or "
      "desktop → mobile). Reads the file at 'path', uploads it, and returns a transfer ID. Requires an active "
      "SurrealDB Cloud connection (Settings > Cloud Sync).",
      {{"path", param("string", "Relative or absolute path to the file to push")}}, Required{"path"});
}

}  // namespace kestrune::commands::cloud
