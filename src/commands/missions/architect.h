#pragma once
// The architect that plans a service mission through tool calls: three plan tools build the task
// list, the shared context and the title in a shared plan state; three read-only project tools
// let it look at the sandbox. It can neither write project files nor run commands.

#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_call_context.h"
#include "commands/missions/remote_mission.h"

namespace kestrune::commands::missions {

// The plan under construction; each cell behind its own lock, never two held at once.
struct ArchitectPlanState {
  std::mutex tasks_lock;
  std::vector<RemoteMissionTask> tasks;
  std::mutex context_lock;
  std::string context;
  std::mutex title_lock;
  std::string title;
};

// read_file, list_directory, search_code, create_task, write_context, finalize_plan, in the
// provider's form.
std::vector<nlohmann::json> mission_architect_tool_definitions(const std::string& provider);

enum class ArchitectVariant { creation, chat };

class MissionArchitectExecutor {
 public:
  MissionArchitectExecutor(ArchitectPlanState& plan, ArchitectVariant variant, agent::tools::ToolCallContext context)
      : plan_(plan), variant_(variant), context_(std::move(context)) {}

  std::expected<std::string, std::string> call(const std::string& name, const nlohmann::json& input);

 private:
  ArchitectPlanState& plan_;
  ArchitectVariant variant_;
  agent::tools::ToolCallContext context_;  // sandbox_path is the project root
};

}  // namespace kestrune::commands::missions
