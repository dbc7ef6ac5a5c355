#include "runtime/timer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <thread>

#include "runtime/task_pool.h"

namespace kestrune::runtime {
namespace asio = boost::asio;
namespace {

class TimerThread {
 public:
  TimerThread() : guard_(asio::make_work_guard(io_)) {
    std::thread([this] { io_.run(); }).detach();
  }
  asio::io_context& io() { return io_; }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
};

// Never destroyed: the detached timer thread runs until the process ends.
TimerThread& timer_thread() {
  static auto* thread = new TimerThread();
  return *thread;
}

struct TimerState {
  explicit TimerState(asio::io_context& io) : timer(io) {}
  asio::steady_timer timer;
  std::atomic<bool> cancelled{false};
};

void arm_periodic(std::shared_ptr<TimerState> state, std::chrono::milliseconds period,
                  std::shared_ptr<std::function<void()>> fn, std::string what) {
  state->timer.expires_after(period);
  state->timer.async_wait([state, period, fn, what](const boost::system::error_code& ec) {
    if (ec || state->cancelled) return;
    spawn([fn] { (*fn)(); }, what);
    arm_periodic(state, period, fn, what);
  });
}

}  // namespace

void TimerHandle::cancel() {
  if (!state_) return;
  auto state = std::static_pointer_cast<TimerState>(state_);
  state->cancelled = true;
  asio::post(timer_thread().io(), [state] { state->timer.cancel(); });
}

TimerHandle run_after(std::chrono::milliseconds delay, std::move_only_function<void()> fn,
                      std::string what) {
  auto state = std::make_shared<TimerState>(timer_thread().io());
  auto shared_fn = std::make_shared<std::move_only_function<void()>>(std::move(fn));
  asio::post(timer_thread().io(), [state, delay, shared_fn, what = std::move(what)]() mutable {
    state->timer.expires_after(delay);
    state->timer.async_wait([state, shared_fn, what](const boost::system::error_code& ec) {
      if (ec || state->cancelled) return;
      spawn([shared_fn] { (*shared_fn)(); }, what);
    });
  });
  return TimerHandle(state);
}

TimerHandle run_every(std::chrono::milliseconds period, std::function<void()> fn,
                      std::string what) {
  auto state = std::make_shared<TimerState>(timer_thread().io());
  auto shared_fn = std::make_shared<std::function<void()>>(std::move(fn));
  asio::post(timer_thread().io(), [state, period, shared_fn, what = std::move(what)] {
    arm_periodic(state, period, shared_fn, what);
  });
  return TimerHandle(state);
}

}  // namespace kestrune::runtime
