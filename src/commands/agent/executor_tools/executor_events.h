#pragma once
// The executor's events toward the page: what its skill, media and output tools send.

#include "commands/agent/executor_tools/output_tools.h"
#include "commands/profiles/profile_agent_tools.h"
#include "shell/event.h"
#include "tools/media_generated.h"

namespace kestrune::commands::agent::executor_tools {

// The executor's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kSkillsChanged), shell::declared(support::kMediaGenerated),
                                                shell::declared(kVisualization)};

}  // namespace kestrune::commands::agent::executor_tools
