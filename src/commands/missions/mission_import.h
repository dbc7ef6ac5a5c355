#pragma once
// Missions from a ready task list: the direct import and the plan update, with the task graph
// check both apply, the architect's credentials and the sandbox layout a new local mission gets.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/missions/mission_requests.h"
#include "commands/missions/remote_mission.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::missions {

struct ArchitectCredentials {
  std::string api_key;
  std::string xai_base_url;
  std::string anthropic_base_url;
};
// "anthropic" needs the Anthropic key (an empty one passes), any other provider a non-empty xAI
// key: "No Anthropic API key set (ANTHROPIC_API_KEY)", "No xAI API key set (XAI_API_KEY)".
std::expected<ArchitectCredentials, std::string> resolve_architect_credentials(const state::AppState& state,
                                                                               const std::string& provider);

// The sandbox of a new local mission: the given folder resolved, or the data folder's
// "missions/{id}"; ".plan/notes", "workspace" and ".logs" made, and ".plan/context.md" seeded
// when missing. Answers the folder.
std::expected<std::string, std::string> prepare_mission_sandbox(const state::AppState& state,
                                                                const std::string& sandbox_path,
                                                                const std::string& mission_id);

// Plain task ids, no duplicate, no unknown dependency, no cycle; the tasks with their levels.
std::expected<std::vector<RemoteMissionTask>, std::string> check_task_graph(const std::vector<MissionTaskInput>& tasks);
std::vector<RemoteMissionTask> to_mission_tasks(const std::vector<MissionTaskInput>& tasks);
nlohmann::json task_input_to_json(const MissionTaskInput& task);

// Absent gives 2, otherwise between 1 and `cap`.
std::uint64_t clamp_parallel(std::optional<std::uint64_t> requested, std::uint64_t cap);

std::expected<RemoteMission, std::string> mission_create_direct(MissionDirectRequest request, state::AppState& state,
                                                                shell::AppHandle& app);

std::expected<RemoteMission, std::string> mission_update_plan(const state::AppState& state,
                                                              const std::string& mission_id,
                                                              const std::string& sandbox_path,
                                                              const std::vector<MissionTaskInput>& tasks,
                                                              const std::optional<std::string>& context);

}  // namespace kestrune::commands::missions
