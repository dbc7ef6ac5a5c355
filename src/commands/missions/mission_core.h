#pragma once
// What every mission command shares besides the records: the dependency levels of a plan, the
// time stamps, the reply and event forms of a mission, and the check that keeps a mission or task
// id one plain path component.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/missions/remote_mission.h"

namespace kestrune::commands::missions {

inline constexpr std::string_view kMissionLogTarget = "kestrune_lib::commands::mission";

std::string default_provider();

// UTC "YYYY-MM-DDTHH:MM:SSZ"; a clock before 1970 counts as 1970.
std::string utc_now_string();

// Each task's level: 0 without known dependencies, else one above the highest task it names (the
// first of several with one id). A cycle stops once a level reaches the task count, which is how
// callers recognise it.
void assign_task_levels(std::vector<RemoteMissionTask>& tasks);
// The highest level is the task count or more.
bool has_dependency_cycle(const std::vector<RemoteMissionTask>& tasks);

// The compact reply body of a command that answers one mission: all 18 keys, absent as null.
std::expected<std::string, std::string> encode_mission_reply(RemoteMission mission);

// The mission as a JSON value: the same keys, which a JSON value keeps in byte order (the data of
// "plan_ready" and "plan_updated"). An empty object when it cannot be written.
nlohmann::json mission_json_value(const RemoteMission& mission);

// Not empty, not "." or "..", no "/", "\" or NUL: an id that names exactly one file or folder.
bool is_plain_component(std::string_view id);
std::string invalid_mission_id(std::string_view id);
std::string invalid_task_id(std::string_view id);

// Every task id of a plan is a plain component: else "Invalid task ID: {}" for the first that is not.
std::expected<void, std::string> check_task_ids(const std::vector<RemoteMissionTask>& tasks);

}  // namespace kestrune::commands::missions
