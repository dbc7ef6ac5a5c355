#pragma once
// One timer thread for delays and periodic jobs. Callbacks run on the worker pool, never on
// the timer thread, so a slow callback delays no other timer.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kestrune::runtime {

// Cancels its timer when `cancel` is called; dropping the handle leaves the timer running.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<void> state) : state_(std::move(state)) {}
  void cancel();

 private:
  std::shared_ptr<void> state_;
};

TimerHandle run_after(std::chrono::milliseconds delay, std::move_only_function<void()> fn,
                      std::string what = "timer");

// Runs `fn` every `period`, the first time after one period, until cancelled.
TimerHandle run_every(std::chrono::milliseconds period, std::function<void()> fn,
                      std::string what = "periodic job");

}  // namespace kestrune::runtime
