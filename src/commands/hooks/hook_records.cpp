#include "commands/hooks/hook_records.h"

namespace kestrune::commands::hooks {

std::string_view trigger_name(HookTrigger trigger) {
  switch (trigger) {
    case HookTrigger::tool_completed:
      return "tool_completed";
    case HookTrigger::iteration_end:
      return "iteration_end";
    case HookTrigger::session_end:
      return "session_end";
    case HookTrigger::pre_tool_use:
      return "pre_tool_use";
    case HookTrigger::stop:
      break;
  }
  return "stop";
}

std::string_view action_type(const HookAction& action) {
  constexpr std::string_view names[] = {"screenshot", "command", "notify", "lint", "workflow"};
  return names[action.index()];
}

}  // namespace kestrune::commands::hooks
