#pragma once
// The maker's service missions turned into the mission commands' records, and a plan as text
// for the architect's prompt.

#include <string>
#include <vector>

#include "commands/missions/remote_mission.h"
#include "trellion/sdk/missions.h"

namespace kestrune::commands::missions {

// One task per service task, in order: no dependencies, level 0, cost 0; a task without an id
// becomes "task-" and its position from 0, one without a status "pending".
std::vector<RemoteMissionTask> convert_mission_tasks(const std::vector<trellion::sdk::MissionTask>& tasks);

// A listed service mission: the title is the goal's first 60 characters, the cost in ticks
// divided by 100, the provider "trellion" and two tasks at a time.
RemoteMission convert_listed_mission(const trellion::sdk::MissionDetail& mission, const std::string& sandbox_path);

// "- {id}: {title} (depends on: {deps})\n  Instructions: {instructions}" per task, in order.
std::vector<std::string> describe_plan_tasks(const std::vector<RemoteMissionTask>& tasks);

}  // namespace kestrune::commands::missions
