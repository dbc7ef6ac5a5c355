#pragma once
// Looking at service missions and steering them: list, get, pause, cancel, a task's worker log
// and the shared context file. The first four ask the service in managed mode and the sandbox
// copy otherwise; the last two always work on the sandbox's files.

#include <expected>
#include <string>
#include <vector>

#include "commands/missions/remote_mission.h"
#include "knowledge/session_log.h"
#include "state/app_state.h"

namespace kestrune::commands::missions {

std::expected<std::vector<RemoteMission>, std::string> mission_list(const state::AppState& state,
                                                                    const std::string& sandbox_path);
std::expected<RemoteMission, std::string> mission_get(const state::AppState& state, const std::string& mission_id,
                                                      const std::string& sandbox_path);
std::expected<void, std::string> mission_pause(const state::AppState& state, const std::string& mission_id,
                                               const std::string& sandbox_path);
std::expected<void, std::string> mission_cancel(const state::AppState& state, const std::string& mission_id,
                                                const std::string& sandbox_path);
std::expected<std::vector<knowledge::WorkerLogEntry>, std::string> mission_get_worker_log(
    const std::string& task_id, const std::string& sandbox_path);
std::expected<void, std::string> mission_update_context(const std::string& sandbox_path, const std::string& content);

// The sandbox path resolved (created when missing) and without trailing "/".
std::expected<std::string, std::string> normalized_sandbox(const std::string& sandbox_path);

}  // namespace kestrune::commands::missions
