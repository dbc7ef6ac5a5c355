#pragma once
// Live sessions by id behind a reader-writer lock: the terminals and the SSH terminals.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrune::runtime {

// `Session` has `const std::string& id() const`.
template <class Session>
class SessionMap {
 public:
  std::shared_ptr<Session> find(const std::string& id) const {
    std::shared_lock lock(mutex_);
    auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : found->second;
  }

  // Replaces (and drops) a session held under the same id.
  void insert(std::shared_ptr<Session> session) {
    std::shared_ptr<Session> replaced;
    std::unique_lock lock(mutex_);
    auto& slot = sessions_[session->id()];
    replaced = std::exchange(slot, std::move(session));
    lock.unlock();  // the replaced session is dropped outside the lock
  }

  std::shared_ptr<Session> remove(const std::string& id) {
    std::unique_lock lock(mutex_);
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return nullptr;
    auto session = std::move(found->second);
    sessions_.erase(found);
    return session;
  }

  std::vector<std::shared_ptr<Session>> all() const {
    std::shared_lock lock(mutex_);
    std::vector<std::shared_ptr<Session>> out;
    out.reserve(sessions_.size());
    for (const auto& [id, session] : sessions_) out.push_back(session);
    return out;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Session>> sessions_;
};

}  // namespace kestrune::runtime
