#pragma once
// A running computer-use session as the application state registers it: the cancellation flag
// that computer_use_stop sets and the session's loop reads once per turn.

#include <atomic>
#include <memory>

namespace kestrune::state {

struct ComputerUseSession {
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kestrune::state
