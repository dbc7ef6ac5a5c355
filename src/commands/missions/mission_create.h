#pragma once
// A service mission planned from a goal: on the maker's service in managed mode, else by the
// architect on this machine, its plan saved as the sandbox copy.

#include <expected>
#include <string>

#include "commands/missions/mission_requests.h"
#include "commands/missions/remote_mission.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::missions {

std::expected<RemoteMission, std::string> mission_create(MissionRequest request, state::AppState& state,
                                                         shell::AppHandle& app);

}  // namespace kestrune::commands::missions
