#pragma once
// Elastic worker pool for command bodies and long jobs, and a bounded pool for blocking work.
// A task is ordinary sequential code; it holds one thread while it waits on the network.

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <string>
#include <type_traits>

namespace kestrune::runtime {

using Task = std::move_only_function<void()>;

// Runs `task` detached on the worker pool. An exception escaping the task is logged with
// `what` and swallowed: it never ends the process.
void spawn(Task task, std::string what = "task");

// Runs `task` on the bounded blocking pool (child programs, file walks, SQLite).
void spawn_blocking(Task task, std::string what = "blocking task");

// Runs `fn` on the worker pool and hands its result (or its exception) to the future.
template <class F>
auto spawn_with_result(F fn) -> std::future<std::invoke_result_t<F>> {
  std::packaged_task<std::invoke_result_t<F>()> job(std::move(fn));
  auto result = job.get_future();
  spawn([job = std::move(job)]() mutable { job(); });
  return result;
}

// Same on the blocking pool.
template <class F>
auto spawn_blocking_with_result(F fn) -> std::future<std::invoke_result_t<F>> {
  std::packaged_task<std::invoke_result_t<F>()> job(std::move(fn));
  auto result = job.get_future();
  spawn_blocking([job = std::move(job)]() mutable { job(); });
  return result;
}

// Waits until no task spawned on either pool (sequences included) is queued or running, so
// that work spawned by a task before it ended is waited for too. Meant for threads outside the
// pools: tests before they assert, and shutdown. From inside a task it would wait for itself,
// so it throws std::logic_error there instead; a task waits on the handle or the sequence it
// needs. Nor may it be called on a thread that running tasks wait on (the window's main loop
// while a task waits for it). A timer counts once it is due and its callback spawned.
void wait_idle();
// The same, giving up after `timeout`; false when work was still outstanding.
bool wait_idle_for(std::chrono::milliseconds timeout);

// True on a pool thread while it runs a task.
bool in_task();

struct PoolStats {
  std::size_t threads = 0;
  std::size_t idle = 0;
  std::size_t queued = 0;
};
PoolStats worker_pool_stats();
PoolStats blocking_pool_stats();

}  // namespace kestrune::runtime
