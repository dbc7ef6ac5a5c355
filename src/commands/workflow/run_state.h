#pragma once
// The workflow runs of this process: each run's cancel flag under its run id, and the reply side
// of each paused human review under its run and node. The commands and the running workflows
// share nothing else. Each map has its own lock; no one holds both, nor either while waiting.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "state/one_shot.h"

namespace kestrune::commands::workflow {

// True once the run is cancelled; the run reads it at the start of each level.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct WorkflowRunState {
  static constexpr std::string_view kStateKey = "runState";

  std::shared_mutex cancel_mutex;
  std::unordered_map<std::string, CancelFlag> cancels;

  std::shared_mutex review_mutex;
  std::map<std::pair<std::string, std::string>, state::Responder<std::string>> reviews;

  // Milliseconds since the Unix epoch for run ids; tests set their own clock.
  std::function<std::uint64_t()> clock;

  WorkflowRunState();

  // Registers a new run under "run-<ms>"; a run started in the same millisecond as another gets
  // a suffix ("run-<ms>-1", ...), so no two live runs share an id.
  std::string register_run(CancelFlag flag);

 private:
  std::uint64_t last_millis_ = 0;
  std::uint64_t same_millis_ = 0;
};

// Removes the run's cancel flag and closes every review it still waits on.
void unregister_run(WorkflowRunState& runs, const std::string& run_id);

// Closes the run's waiting reviews (their nodes wake with the channel closed).
void close_reviews(WorkflowRunState& runs, const std::string& run_id);

// Whether the run is registered and cancelled.
bool is_cancelled(WorkflowRunState& runs, const std::string& run_id);

}  // namespace kestrune::commands::workflow
