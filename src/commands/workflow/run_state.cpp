/*
 * Keeps the table of live runs and their waiting reviews, each under its own mutex. A run enters
 * through register_run, is polled through its flag, and leaves through unregister_run, which takes
 * the two locks one after the other.
 */
#include "commands/workflow/run_state.h"

#include <mutex>
#include <vector>

#include "base/clock.h"
#include "commands/workflow/workflow_files.h"

namespace kestrune::commands::workflow {

WorkflowRunState::WorkflowRunState() : clock(&base::now_millis) {}

// Two runs at clock value 1700 get "run-1700" and "run-1700-1". The clock is read before the lock
// and may also step back, so an older value can return with the count at 0; the loop then raises
// the suffix until the id is free.
std::string WorkflowRunState::register_run(CancelFlag flag) {
  const std::uint64_t now = clock();
  std::unique_lock lock(cancel_mutex);
  same_millis_ = now == last_millis_ ? same_millis_ + 1 : 0;
  last_millis_ = now;
  const std::string base = "run-" + std::to_string(now);
  std::string id = same_millis_ == 0 ? base : base + "-" + std::to_string(same_millis_);
  while (cancels.contains(id)) id = base + "-" + std::to_string(++same_millis_);
  cancels.emplace(id, std::move(flag));
  return id;
}

void close_reviews(WorkflowRunState& runs, const std::string& run_id) {
  std::vector<state::Responder<std::string>> closing;
  {
    std::unique_lock lock(runs.review_mutex);
    // The empty node id sorts before all others, so the search lands on the run's first review and
    // the loop ends at the next run's key.
    for (auto it = runs.reviews.lower_bound({run_id, std::string()});
         it != runs.reviews.end() && it->first.first == run_id;) {
      closing.push_back(std::move(it->second));
      it = runs.reviews.erase(it);
    }
  }
  // Dropped here, outside the lock: each waiting review wakes with the channel closed.
}

void unregister_run(WorkflowRunState& runs, const std::string& run_id) {
  {
    std::unique_lock lock(runs.cancel_mutex);
    runs.cancels.erase(run_id);
  }
  close_reviews(runs, run_id);
}

// An unregistered run counts as not cancelled.
bool is_cancelled(WorkflowRunState& runs, const std::string& run_id) {
  std::shared_lock lock(runs.cancel_mutex);
  auto found = runs.cancels.find(run_id);
  return found != runs.cancels.end() && found->second->load();
}

}  // namespace kestrune::commands::workflow
