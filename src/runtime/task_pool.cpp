#include "runtime/task_pool.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "runtime/run_logged.h"

namespace kestrune::runtime {
namespace {

thread_local bool running_task = false;

// How many spawned tasks are queued or running, over both pools. A task that spawns another
// counts it before it ends itself, so the count only reaches zero once both are done. The
// waiters' lock is taken only when the count reaches zero while someone waits: spawning costs
// two atomic additions.
class Outstanding {
 public:
  void started() { count_.fetch_add(1, std::memory_order_relaxed); }

  // Sequentially consistent on both sides: either the waiter sees the count at zero, or the
  // last task sees the waiter and wakes it under the lock the waiter checks under.
  void finished() {
    if (count_.fetch_sub(1) == 1 && waiters_.load() > 0) {
      std::lock_guard lock(mutex_);
      idle_.notify_all();
    }
  }

  bool wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (running_task) throw std::logic_error("wait_idle inside a task would wait for the task itself");
    waiters_.fetch_add(1);
    bool idle = true;
    {
      std::unique_lock lock(mutex_);
      auto nothing_left = [this] { return count_.load() == 0; };
      if (deadline) {
        idle = idle_.wait_until(lock, *deadline, nothing_left);
      } else {
        idle_.wait(lock, nothing_left);
      }
    }
    waiters_.fetch_sub(1);
    return idle;
  }

 private:
  std::atomic<std::size_t> count_{0};
  std::atomic<std::size_t> waiters_{0};
  std::mutex mutex_;
  std::condition_variable idle_;
};

// Never destroyed, like the pools whose tasks report to it.
Outstanding& outstanding() {
  static auto* counter = new Outstanding();
  return *counter;
}

// A pool that starts a thread whenever no idle thread can take a job, up to `max_threads`;
// beyond that, jobs wait in order. Idle threads leave after `idle_timeout`.
class ElasticPool {
 public:
  ElasticPool(std::size_t max_threads, std::chrono::seconds idle_timeout)
      : max_threads_(max_threads), idle_timeout_(idle_timeout) {}

  // Threads are detached: the process may end while tasks still run, as a desktop program
  // that quits during a long job does.
  void submit(Task task, std::string what) {
    outstanding().started();
    std::unique_lock lock(mutex_);
    queue_.push_back(Job{std::move(task), std::move(what)});
    if (idle_ > queue_.size() - 1) {
      wake_.notify_one();
      return;
    }
    if (threads_ < max_threads_) {
      ++threads_;
      std::thread([this] { work(); }).detach();
    }
  }

  PoolStats stats() {
    std::lock_guard lock(mutex_);
    return PoolStats{threads_, idle_, queue_.size()};
  }

 private:
  struct Job {
    Task task;
    std::string what;
  };

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool woke = wake_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty(); });
      --idle_;
      if (!woke) {
        --threads_;
        return;
      }
      Job job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      running_task = true;
      run_logged(job.task, job.what);
      running_task = false;
      job = Job{};  // what the task held goes before the task counts as finished
      outstanding().finished();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  const std::size_t max_threads_;
  const std::chrono::seconds idle_timeout_;
};

// Pools are never destroyed: detached threads may still use them while the process exits.
ElasticPool& worker_pool() {
  static auto* pool = new ElasticPool(1024, std::chrono::seconds(30));
  return *pool;
}

ElasticPool& blocking_pool() {
  static auto* pool = new ElasticPool(128, std::chrono::seconds(10));
  return *pool;
}

}  // namespace

void run_logged(Task& task, std::string_view what) noexcept {
  try {
    task();
  } catch (const std::exception& e) {
    spdlog::error("[runtime] {} failed: {}", what, e.what());
  } catch (...) {
    spdlog::error("[runtime] {} failed with an unknown exception", what);
  }
}

void spawn(Task task, std::string what) { worker_pool().submit(std::move(task), std::move(what)); }

void spawn_blocking(Task task, std::string what) {
  blocking_pool().submit(std::move(task), std::move(what));
}

void wait_idle() { outstanding().wait(std::nullopt); }

bool wait_idle_for(std::chrono::milliseconds timeout) {
  return outstanding().wait(std::chrono::steady_clock::now() + timeout);
}

bool in_task() { return running_task; }

PoolStats worker_pool_stats() { return worker_pool().stats(); }
PoolStats blocking_pool_stats() { return blocking_pool().stats(); }

}  // namespace kestrune::runtime
