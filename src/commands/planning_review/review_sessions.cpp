/*
 * Keeps one cancellation sender per session id under a mutex, so a review can be cancelled from
 * outside its own run. Cancelling only signals: the entry stays until it is removed or replaced
 * under the same id.
 */
#include "commands/planning_review/review_sessions.h"

#include <optional>
#include <utility>

#include "base/logger.h"

namespace kestrune::commands::planning_review {

void PlanningReviewSessions::insert(const std::string& id, CancelSender sender) {
  std::optional<CancelSender> replaced;  // dropped after the lock is released
  std::lock_guard lock(mutex_);
  // When the id is already present, try_emplace leaves its arguments unmoved, so `sender` is still
  // whole for the assignment below.
  auto [at, inserted] = senders_.try_emplace(id, std::move(sender));
  if (!inserted) {
    replaced.emplace(std::move(at->second));
    at->second = std::move(sender);
  }
}

void PlanningReviewSessions::remove(const std::string& id) {
  // Declared before the lock and so destroyed after it: the sender's destructor does not run with
  // the mutex held.
  std::optional<CancelSender> removed;
  std::lock_guard lock(mutex_);
  if (auto at = senders_.find(id); at != senders_.end()) {
    removed.emplace(std::move(at->second));
    senders_.erase(at);
  }
}

bool PlanningReviewSessions::contains(const std::string& id) const {
  std::lock_guard lock(mutex_);
  return senders_.contains(id);
}

std::expected<void, std::string> PlanningReviewSessions::cancel(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto at = senders_.find(id);
  if (at == senders_.end()) return std::unexpected("No active planning session: " + id);
  if (auto sent = at->second.set(true); !sent) {
    base::logger_for("kestrune_lib::commands::planning_review")
        ->warn("Failed to send planning review cancellation: {}", sent.error());
  }
  return {};
}

}  // namespace kestrune::commands::planning_review
