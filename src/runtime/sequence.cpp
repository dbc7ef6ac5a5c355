#include "runtime/sequence.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "runtime/run_logged.h"

namespace kestrune::runtime {

struct SequenceState {
  struct Item {
    Task task;
    std::string what;
  };

  std::mutex mutex;
  std::condition_variable progressed;
  std::deque<Item> items;
  // One drain task at most runs the items; it ends when it finds the queue empty.
  bool draining = false;
  std::uint64_t posted = 0;
  std::uint64_t finished = 0;
};

namespace {

// The sequence whose item this thread is running, to refuse a wait on itself.
thread_local const void* current_sequence = nullptr;

void drain(const std::shared_ptr<SequenceState>& state) {
  current_sequence = state.get();
  std::unique_lock lock(state->mutex);
  while (!state->items.empty()) {
    auto item = std::move(state->items.front());
    state->items.pop_front();
    lock.unlock();
    run_logged(item.task, item.what);
    item = {};  // what the item held goes before it counts as run
    lock.lock();
    ++state->finished;
    state->progressed.notify_all();
  }
  state->draining = false;
  current_sequence = nullptr;
}

bool wait_until(SequenceState& state, std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (current_sequence == &state) throw std::logic_error("a sequence item waited for its own sequence");
  std::unique_lock lock(state.mutex);
  const std::uint64_t target = state.posted;
  auto caught_up = [&] { return state.finished >= target; };
  if (!deadline) {
    state.progressed.wait(lock, caught_up);
    return true;
  }
  return state.progressed.wait_until(lock, *deadline, caught_up);
}

}  // namespace

Sequence::Sequence() : state_(std::make_shared<SequenceState>()) {}

Sequence::~Sequence() = default;

void Sequence::post(Task item, std::string what) {
  {
    std::lock_guard lock(state_->mutex);
    state_->items.push_back({std::move(item), std::move(what)});
    ++state_->posted;
    if (state_->draining) return;
    state_->draining = true;
  }
  spawn([state = state_] { drain(state); }, "sequence");
}

void Sequence::wait() { wait_until(*state_, std::nullopt); }

bool Sequence::wait_for(std::chrono::milliseconds timeout) {
  return wait_until(*state_, std::chrono::steady_clock::now() + timeout);
}

}  // namespace kestrune::runtime
