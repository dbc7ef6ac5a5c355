#pragma once
// The registry of managed state, one shared instance per type.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace kestrune::shell {

class StateRegistry {
 public:
  // Registers `value` for its type; the first registration stays and later ones are refused.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::unique_lock lock(mutex_);
    return states_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered instance of T, or null.
  template <class T>
  std::shared_ptr<T> get() const {
    std::shared_lock lock(mutex_);
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

  // Every registration of `other` that this registry does not hold yet.
  void share_from(const StateRegistry& other) {
    std::shared_lock theirs(other.mutex_);
    std::unique_lock mine(mutex_);
    for (const auto& [type, value] : other.states_) states_.try_emplace(type, value);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace kestrune::shell
