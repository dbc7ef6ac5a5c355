#pragma once
// One chat message to the architect about an existing mission's plan: the maker's service changes
// it in managed mode, else the architect runs once over the plan in the sandbox copy.

#include <expected>
#include <string>

#include "commands/missions/remote_mission.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::missions {

std::expected<RemoteMission, std::string> mission_chat_architect(state::AppState& state, shell::AppHandle& app,
                                                                 const std::string& mission_id,
                                                                 const std::string& sandbox_path,
                                                                 const std::string& message);

}  // namespace kestrune::commands::missions
