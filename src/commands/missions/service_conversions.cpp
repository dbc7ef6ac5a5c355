#include "commands/missions/service_conversions.h"

#include "commands/missions/mission_events.h"

namespace kestrune::commands::missions {
std::vector<RemoteMissionTask> convert_mission_tasks(const std::vector<trellion::sdk::MissionTask>& tasks) {
  std::vector<RemoteMissionTask> converted;
  converted.reserve(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const auto& task = tasks[i];
    RemoteMissionTask t;
    t.id = task.id.value_or("task-" + std::to_string(i));
    t.title = task.name.value_or("");
    t.instructions = task.description.value_or("");
    t.status = task.status.value_or("pending");
    t.model = task.model;
    t.result_summary = task.result;
    t.error = task.error;
    converted.push_back(std::move(t));
  }
  return converted;
}

RemoteMission convert_listed_mission(const trellion::sdk::MissionDetail& mission, const std::string& sandbox_path) {
  RemoteMission m;
  m.id = mission.id.value_or("");
  m.goal = mission.goal.value_or("");
  m.title = first_characters(m.goal, 60);
  m.status = mission.status.value_or("unknown");
  m.tasks = convert_mission_tasks(mission.tasks);
  m.sandbox_path = sandbox_path;
  m.model = mission.conductor_model.value_or("");
  m.provider = "trellion";
  m.context = "";
  m.max_parallel = 2;
  m.total_cost = static_cast<double>(mission.cost_ticks) / 100.0;
  m.created_at = mission.created_at.value_or("");
  m.updated_at = mission.completed_at.value_or("");
  m.error = mission.error;
  return m;
}

std::vector<std::string> describe_plan_tasks(const std::vector<RemoteMissionTask>& tasks) {
  std::vector<std::string> lines;
  lines.reserve(tasks.size());
  for (const auto& task : tasks) {
    std::string deps = task.depends_on.empty() ? "none" : "";
    for (std::size_t i = 0; i < task.depends_on.size(); ++i) deps += (i == 0 ? "" : ", ") + task.depends_on[i];
    lines.push_back("- " + task.id + ": " + task.title + " (depends on: " + deps + ")\n  Instructions: " +
                    task.instructions);
  }
  return lines;
}

}  // namespace kestrune::commands::missions
