// The agent tools' command handlers.
#include "commands/agent/tools/agent_plan.h"
#include "commands/agent/tools/registry.h"
#include "commands/agent/tools/tools_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::agent::tools {
namespace {

struct SaveAgentPlanArgs {
  std::string sandbox_path;
  std::string session_id;
  std::string plan_content;
};
inline auto describe(records::For<SaveAgentPlanArgs> r) {
  return r.record("SaveAgentPlanArgs", r.required("sandboxPath", &SaveAgentPlanArgs::sandbox_path),
                  r.required("sessionId", &SaveAgentPlanArgs::session_id),
                  r.required("planContent", &SaveAgentPlanArgs::plan_content));
}

}  // namespace

// Whatever payload the call carries is ignored.
const shell::Command get_tool_registry_command = shell::bind<[]() { return registry(); }>;
const shell::Command save_agent_plan_command = shell::bind<[](const SaveAgentPlanArgs& args) {
  return save_agent_plan(args.sandbox_path, args.session_id, args.plan_content, wall_clock_seconds());
}>;

}  // namespace kestrune::commands::agent::tools
