#include "runtime/task_pool.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace kestrune::runtime {
namespace {

// A pool that starts a thread whenever no idle thread can take a job, up to `max_threads`;
// beyond that, jobs wait in order. Idle threads leave after `idle_timeout`.
class ElasticPool {
 public:
  ElasticPool(std::size_t max_threads, std::chrono::seconds idle_timeout)
      : max_threads_(max_threads), idle_timeout_(idle_timeout) {}

  // Threads are detached: the process may end while tasks still run, as a desktop program
  // that quits during a long job does.
  void submit(Task task, std::string what) {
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
      run(job);
      lock.lock();
    }
  }

  static void run(Job& job) {
    try {
      job.task();
    } catch (const std::exception& e) {
      spdlog::error("[runtime] {} failed: {}", job.what, e.what());
    } catch (...) {
      spdlog::error("[runtime] {} failed with an unknown exception", job.what);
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

void spawn(Task task, std::string what) { worker_pool().submit(std::move(task), std::move(what)); }

void spawn_blocking(Task task, std::string what) {
  blocking_pool().submit(std::move(task), std::move(what));
}

PoolStats worker_pool_stats() { return worker_pool().stats(); }
PoolStats blocking_pool_stats() { return blocking_pool().stats(); }

}  // namespace kestrune::runtime
