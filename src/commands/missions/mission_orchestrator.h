#pragma once
// The local run of a service mission: cycles that each read the sandbox copy, start the pending
// tasks whose dependencies completed (at most maxParallel together, through worker agents), wait
// for the whole batch and write its outcomes back, until every task has ended, the cost limit is
// passed, nothing can become ready, or the copy's status is no longer "executing" (how pause and
// cancel reach it). Every step is reported as "mission-event".

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/missions/mission_worker.h"

namespace kestrune::commands::missions {

using MissionWorkerRunner = std::function<WorkerRun(MissionWorkerInput)>;

struct OrchestratorInputs {
  std::string mission_id;
  std::string sandbox_path;  // resolved
  std::string provider;
  std::string api_key;
  std::string xai_base_url;
  std::string anthropic_base_url;
  std::shared_ptr<agent::session::SandboxBackend> sandbox;
  std::optional<double> max_task_cost;
  std::optional<double> max_total_cost;
  std::shared_ptr<shell::AppHandle> app;
  // The agent run of one task; the orchestration benchmark and tests give their own.
  MissionWorkerRunner worker = run_mission_worker;
};

// "### {title} ({id})\n{summary}\n\n" for each dependency that completed with a summary.
std::string dependency_context(const RemoteMission& mission, const RemoteMissionTask& task);

// Runs to the end of the mission's run on the calling thread; start it detached.
void run_mission_orchestrator(OrchestratorInputs inputs);

}  // namespace kestrune::commands::missions
