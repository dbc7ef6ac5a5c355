#pragma once
// The run of a planned mission: waves of at most `maxParallel` ready tasks, one worker each,
// every outcome written into mission.json, the usage table, the activity log and the events.
// One run per mission lives at a time; the registry holds its entry, by which pause, cancel and
// delete reach it. mission.json is written for a later start, never read back by the run.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "commands/mission_control/mission_records.h"
#include "providers/agent_loop.h"
#include "runtime/run_registry.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::mission_control {

// A living run: `stop` ends it at once (its workers too), for a delete; a pause or cancel ends it
// once the tasks under way finished, before it starts any other.
struct RunningMission : runtime::RunningJob {
  // The run ends as `status` (paused or cancelled); the latest request holds, as it does in the
  // stored record.
  void request(MissionStatus status);
  std::optional<MissionStatus> requested();

 private:
  std::optional<MissionStatus> requested_;  // under `mutex`
};

// The new run's entry, or nothing while another run of the mission lives.
std::shared_ptr<RunningMission> register_run(const std::string& mission_id);
std::shared_ptr<RunningMission> running_mission(std::string_view mission_id);
void finish_run(const std::string& mission_id);

// Held by every load-change-save of a mission.json that a run may be writing too.
std::mutex& mission_write_lock();

// The run itself (started detached by execute and resume with its registry entry); it removes
// the entry when it ends.
void run_mission(std::shared_ptr<shell::AppHandle> app, providers::ProviderKeys keys, std::string mission_id,
                 std::shared_ptr<RunningMission> running);

}  // namespace kestrune::commands::mission_control
