#pragma once
// A small blocking queue between tasks, and a one-shot value.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>

namespace kestrune::runtime {

template <class T>
class Channel {
 public:
  // Returns false when the channel is closed; the value is dropped then.
  bool send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(value));
    }
    ready_.notify_one();
    return true;
  }

  // Waits for a value; nothing once the channel is closed and drained.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    return pop_locked();
  }

  // Waits at most `timeout`; nothing on time-out or when closed and drained.
  template <class Rep, class Period>
  std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
    return pop_locked();
  }

  std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    return pop_locked();
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  std::optional<T> pop_locked() {
    if (queue_.empty()) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    return value;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
  bool closed_ = false;
};

// A one-shot: the sender answers once; a sender dropped unanswered wakes the receiver with a
// broken promise, which `receive` reports as nothing.
template <class T>
struct OneShot {
  std::promise<T> sender;
  std::future<T> receiver = sender.get_future();

  template <class Rep, class Period>
  static std::optional<T> receive_for(std::future<T>& receiver,
                                      std::chrono::duration<Rep, Period> timeout) {
    if (receiver.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    try {
      return receiver.get();
    } catch (const std::future_error&) {
      return std::nullopt;
    }
  }
};

}  // namespace kestrune::runtime
