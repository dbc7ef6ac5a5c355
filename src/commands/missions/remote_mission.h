#pragma once
// A service mission as the mission commands keep it in the sandbox and return it to the user
// interface. Every key is written; an absent optional value as null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::missions {

struct RemoteMissionTask {
  std::string id;
  std::string title;
  std::string instructions;
  std::vector<std::string> depends_on;
  std::string status;
  std::uint64_t level = 0;
  std::optional<std::string> model;
  std::optional<std::string> worker_session_id;
  std::optional<std::string> result_summary;
  std::vector<std::string> artifacts;
  double cost = 0.0;
  std::optional<std::string> error;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
};
inline auto describe(records::For<RemoteMissionTask> r) {
  using R = RemoteMissionTask;
  return r.record("MissionTask", r.required("id", &R::id), r.required("title", &R::title),
                  r.required("instructions", &R::instructions), r.required("dependsOn", &R::depends_on),
                  r.required("status", &R::status), r.required("level", &R::level), r.optional("model", &R::model),
                  r.optional("workerSessionId", &R::worker_session_id),
                  r.optional("resultSummary", &R::result_summary), r.required("artifacts", &R::artifacts),
                  r.required("cost", &R::cost), r.optional("error", &R::error),
                  r.optional("startedAt", &R::started_at), r.optional("completedAt", &R::completed_at));
}

struct RemoteMission {
  std::string id;
  std::string title;
  std::string goal;
  std::string status;
  std::vector<RemoteMissionTask> tasks;
  std::string sandbox_path;
  std::string model;
  std::string provider = "xai";
  std::optional<std::string> architect_model;
  std::string context;
  std::uint64_t max_parallel = 0;
  std::optional<std::string> git_branch;
  double total_cost = 0.0;
  std::optional<double> max_total_cost;
  std::optional<double> max_task_cost;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> error;
};
inline auto describe(records::For<RemoteMission> r) {
  using R = RemoteMission;
  return r.record("Mission", r.required("id", &R::id), r.required("title", &R::title), r.required("goal", &R::goal),
                  r.required("status", &R::status), r.required("tasks", &R::tasks),
                  r.required("sandboxPath", &R::sandbox_path), r.required("model", &R::model),
                  r.defaulted("provider", &R::provider), r.optional("architectModel", &R::architect_model),
                  r.defaulted("context", &R::context), r.required("maxParallel", &R::max_parallel),
                  r.optional("gitBranch", &R::git_branch), r.required("totalCost", &R::total_cost),
                  r.optional("maxTotalCost", &R::max_total_cost), r.optional("maxTaskCost", &R::max_task_cost),
                  r.required("createdAt", &R::created_at), r.required("updatedAt", &R::updated_at),
                  r.optional("error", &R::error));
}

}  // namespace kestrune::commands::missions
