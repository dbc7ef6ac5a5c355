#pragma once
// The argument records of the mission-control commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/mission_control/mission_records.h"
#include "records/records.h"

namespace kestrune::commands::mission_control {

struct CreateMissionArgs {
  std::string goal;
  std::string architect_model;
  std::string worker_model;
  std::uint64_t max_parallel = 1;
  std::optional<std::vector<ContextFile>> context_files;
  std::optional<std::string> project_path;
};
inline auto describe(records::For<CreateMissionArgs> r) {
  using A = CreateMissionArgs;
  return r.record("McCreateMissionArgs", r.required("goal", &A::goal),
                  r.required("architectModel", &A::architect_model), r.required("workerModel", &A::worker_model),
                  r.required("maxParallel", &A::max_parallel), r.defaulted("contextFiles", &A::context_files),
                  r.defaulted("projectPath", &A::project_path));
}

struct ImportPlanArgs {
  ImportPlanRequest plan;
  std::string worker_model;
  std::uint64_t max_parallel = 1;
};
inline auto describe(records::For<ImportPlanArgs> r) {
  return r.record("McImportPlanArgs", r.required("plan", &ImportPlanArgs::plan),
                  r.required("workerModel", &ImportPlanArgs::worker_model),
                  r.required("maxParallel", &ImportPlanArgs::max_parallel));
}

struct MissionIdArgs {
  std::string id;
};
inline auto describe(records::For<MissionIdArgs> r) {
  return r.record("McMissionIdArgs", r.required("id", &MissionIdArgs::id));
}

// Execute or resume: the user's confirmation that the workers' commands may run unconfined
// where bubblewrap does not work.
struct StartMissionArgs {
  std::string id;
  std::optional<bool> allow_unconfined;
};
inline auto describe(records::For<StartMissionArgs> r) {
  return r.record("McStartMissionArgs", r.required("id", &StartMissionArgs::id),
                  r.defaulted("allowUnconfined", &StartMissionArgs::allow_unconfined));
}

struct ReviewMissionArgs {
  std::string id;
  std::string model;
};
inline auto describe(records::For<ReviewMissionArgs> r) {
  return r.record("McReviewMissionArgs", r.required("id", &ReviewMissionArgs::id),
                  r.required("model", &ReviewMissionArgs::model));
}

struct MissionLogsArgs {
  std::string mission_id;
  std::string task_id;
};
inline auto describe(records::For<MissionLogsArgs> r) {
  return r.record("McMissionLogsArgs", r.required("missionId", &MissionLogsArgs::mission_id),
                  r.required("taskId", &MissionLogsArgs::task_id));
}

struct ChatArchitectArgs {
  std::string id;
  std::string message;
};
inline auto describe(records::For<ChatArchitectArgs> r) {
  return r.record("McChatArchitectArgs", r.required("id", &ChatArchitectArgs::id),
                  r.required("message", &ChatArchitectArgs::message));
}

struct UpdatePlanArgs {
  std::string id;
  std::vector<MissionTask> tasks;
  std::string context;
};
inline auto describe(records::For<UpdatePlanArgs> r) {
  return r.record("McUpdatePlanArgs", r.required("id", &UpdatePlanArgs::id),
                  r.required("tasks", &UpdatePlanArgs::tasks), r.required("context", &UpdatePlanArgs::context));
}

}  // namespace kestrune::commands::mission_control
