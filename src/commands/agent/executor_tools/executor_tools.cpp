#include "commands/agent/executor_tools/executor_tools.h"

#include "commands/batch/batch_agent_tools.h"
#include "commands/collections/collection_agent_tools.h"
#include "commands/agent/executor_tools/extension_tools.h"
#include "commands/media/agent_media_edit_tools.h"
#include "commands/memory/memory_agent_tools.h"
#include "commands/profiles/profile_agent_tools.h"
#include "commands/agent/executor_tools/service_tools.h"

namespace kestrune::commands::agent::executor_tools {

bool register_executor_tools(tools::ToolExecutor& executor) {
  struct Entry {
    std::string_view name;
    tools::ToolBranch branch;
  };
  const Entry entries[] = {
      {"generate_extension", &generate_extension_tool},
  };
  bool all = true;
  for (const auto& entry : entries) all = executor.register_branch(entry.name, entry.branch) && all;
  executor.register_extension_branch(&extension_tool_call);
  all = register_service_tools(executor) && all;
  return all;
}

}  // namespace kestrune::commands::agent::executor_tools
