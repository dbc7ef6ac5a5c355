#pragma once
// The channel through which a running agent asks the user to approve a tool call and waits for
// the answer. One instance is shared by the application state and the permission commands.

#include <future>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace kestrune::state {

class PermissionChannel {
 public:
  // "standard", "trust_session" or "skip_all".
  std::string mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
  }
  void set_mode(std::string mode) {
    std::lock_guard lock(mutex_);
    mode_ = std::move(mode);
  }

 private:
  mutable std::mutex mutex_;
  std::string mode_ = "trust_session";
  std::set<std::string> trusted_tools_;
  // Approval requests waiting for the user, by request identifier.
  std::unordered_map<std::string, std::promise<bool>> pending_;
};

}  // namespace kestrune::state
