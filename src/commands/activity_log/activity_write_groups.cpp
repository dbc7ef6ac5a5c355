#include "commands/activity_log/activity_write_groups.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace kestrune::commands::activity_log {
namespace {

// Large enough to absorb a burst from many producers, small enough that one request stays short.
constexpr std::size_t kMostPerWrite = 32;

struct Waiting {
  db::DatabaseHandle* handle;
  const ActivityEntry* entry;
  bool done = false;
};

class WriteGroups {
 public:
  void write(db::DatabaseHandle& handle, const ActivityEntry& entry, const GroupWrite& write) {
    Waiting mine{&handle, &entry};
    std::unique_lock lock(mutex_);
    queue_.push_back(&mine);
    while (!mine.done) {
      if (writing_) {
        written_.wait(lock);
        continue;
      }
      // No write is under way: this caller writes what waits at the front, its own entry or not.
      writing_ = true;
      std::vector<Waiting*> group = take_group();
      lock.unlock();
      write_group(group, write);
      lock.lock();
      for (Waiting* waiting : group) waiting->done = true;
      writing_ = false;
      written_.notify_all();
    }
  }

 private:
  // The front of the queue, up to the first entry of another store.
  std::vector<Waiting*> take_group() {
    std::vector<Waiting*> group;
    db::DatabaseHandle* handle = queue_.front()->handle;
    while (!queue_.empty() && queue_.front()->handle == handle && group.size() < kMostPerWrite) {
      group.push_back(queue_.front());
      queue_.pop_front();
    }
    return group;
  }

  static void write_group(const std::vector<Waiting*>& group, const GroupWrite& write) {
    std::vector<const ActivityEntry*> entries;
    entries.reserve(group.size());
    for (const Waiting* waiting : group) entries.push_back(waiting->entry);
    try {
      write(*group.front()->handle, entries);
    } catch (...) {
      // The writer logs its own failures; whatever escapes must not leave the waiters waiting.
    }
  }

  std::mutex mutex_;
  std::condition_variable written_;
  std::deque<Waiting*> queue_;
  bool writing_ = false;
};

}  // namespace

void write_in_group(db::DatabaseHandle& handle, const ActivityEntry& entry, const GroupWrite& write) {
  static WriteGroups groups;
  groups.write(handle, entry, write);
}

}  // namespace kestrune::commands::activity_log
