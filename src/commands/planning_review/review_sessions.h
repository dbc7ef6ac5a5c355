#pragma once
// The running planning reviews: session id to the sending end of its cancellation cell. The lock
// is held only to insert, remove, or look up and set an entry, never across a model call.

#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "commands/planning_review/cancel_cell.h"

namespace kestrune::commands::planning_review {

class PlanningReviewSessions {
 public:
  static constexpr std::string_view kStateKey = "planningReviewSessions";

  // An entry already under `id` is replaced and its sender dropped.
  void insert(const std::string& id, CancelSender sender);
  void remove(const std::string& id);
  bool contains(const std::string& id) const;
  // Sets the session's cell: "No active planning session: {id}" when it is not running. A run
  // that no longer listens is logged and still answers success.
  std::expected<void, std::string> cancel(const std::string& id);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, CancelSender, std::less<>> senders_;
};

}  // namespace kestrune::commands::planning_review
