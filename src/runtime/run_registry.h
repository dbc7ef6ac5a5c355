#pragma once
// The runs of one kind living in this process, each keyed by its id with the stop source a cancel
// uses and the flag its end sets, so that a caller can wait for the run to be over.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

namespace kestrune::runtime {

struct RunningJob {
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;

  // Waits until the run has ended; false when `limit` passed first.
  bool wait_done(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return ended.wait_for(lock, limit, [this] { return done; });
  }
};

// `Job` is RunningJob or derives from it, for a kind of run with signals of its own.
template <class Job>
class BasicRunRegistry {
 public:
  // A new entry for `id`, in place of any other.
  std::shared_ptr<Job> replace(const std::string& id) {
    auto run = std::make_shared<Job>();
    std::lock_guard lock(mutex_);
    runs_[id] = run;
    return run;
  }
  // A new entry for `id`, or nothing while one lives.
  std::shared_ptr<Job> add(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto& slot = runs_[id];
    if (slot) return nullptr;
    slot = std::make_shared<Job>();
    return slot;
  }
  std::shared_ptr<Job> find(std::string_view id) {
    std::lock_guard lock(mutex_);
    auto it = runs_.find(id);
    return it == runs_.end() ? nullptr : it->second;
  }
  // Removes the entry and tells its waiters the run is over; given `only`, just when the entry is
  // still that one and not a run that has taken the id since.
  void finish(const std::string& id, const std::shared_ptr<Job>& only = nullptr) {
    std::shared_ptr<Job> run;
    {
      std::lock_guard lock(mutex_);
      auto it = runs_.find(id);
      if (it == runs_.end() || (only && it->second != only)) return;
      run = it->second;
      runs_.erase(it);
    }
    {
      std::lock_guard lock(run->mutex);
      run->done = true;
    }
    run->ended.notify_all();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Job>, std::less<>> runs_;
};

using RunRegistry = BasicRunRegistry<RunningJob>;

}  // namespace kestrune::runtime
