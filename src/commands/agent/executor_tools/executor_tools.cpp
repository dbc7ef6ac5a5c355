#include "commands/agent/executor_tools/executor_tools.h"

#include "commands/batch/batch_agent_tools.h"
#include "commands/agent/executor_tools/build_scripts.h"
#include "commands/collections/collection_agent_tools.h"
#include "commands/agent/executor_tools/document_tools.h"
#include "commands/agent/executor_tools/edit_branches.h"
#include "commands/agent/executor_tools/file_tools.h"
#include "commands/media/agent_media_edit_tools.h"
#include "commands/memory/memory_agent_tools.h"
#include "commands/agent/executor_tools/output_tools.h"
#include "commands/profiles/profile_agent_tools.h"
#include "commands/agent/tools/code_tools.h"

namespace kestrune::commands::agent::executor_tools {

bool register_executor_tools(tools::ToolExecutor& executor) {
  struct Entry {
    std::string_view name;
    tools::ToolBranch branch;
  };
  const Entry entries[] = {
      {"read_file", &read_file_tool},
      {"write_file", &write_file_tool},
      {"list_directory", &list_directory_tool},
      {"search_code", &search_code_tool},
      {"edit_file", &edit_file_tool},
      {"preview_edit", &preview_edit_tool},
      {"replace_lines", &replace_lines_tool},
      {"move_to_trash", &move_to_trash_tool},
      {"verify_build_or_test", &verify_build_or_test_tool},
      {"create_build_script", &create_build_script_tool},
      {"take_screenshot", &take_screenshot_tool},
      {"render_visualization", &render_visualization_tool},
      {"prepare_document_data", &prepare_document_data_tool},
  };
  bool all = tools::register_code_tools(executor);
  for (const auto& entry : entries) all = executor.register_branch(entry.name, entry.branch) && all;
  return all;
}

}  // namespace kestrune::commands::agent::executor_tools
