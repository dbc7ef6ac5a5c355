#pragma once
// A one-shot hand-over of one value from the side that answers to the side that waits. The
// waiter learns one of three endings: the value, the responder dropped without a value (closed),
// or its own time-out. Sending after the waiter has gone hands the value back.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace kestrune::state {

namespace one_shot_detail {
template <class T>
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> value;
  bool closed = false;       // the responder is gone without a value
  bool waiter_gone = false;  // the receiver is gone
};
}  // namespace one_shot_detail

struct Closed {};
struct TimedOut {};

template <class T>
class Responder {
 public:
  Responder() = default;
  explicit Responder(std::shared_ptr<one_shot_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      close();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~Responder() { close(); }

  // Hands the value over; fails with the value when the waiter has gone.
  std::expected<void, T> send(T value) {
    auto shared = std::move(shared_);
    if (!shared) return std::unexpected(std::move(value));
    std::lock_guard lock(shared->mutex);
    if (shared->waiter_gone) return std::unexpected(std::move(value));
    shared->value = std::move(value);
    shared->changed.notify_all();
    return {};
  }

  // Withdraws the question: the waiter wakes with Closed.
  void close() {
    auto shared = std::move(shared_);
    if (!shared) return;
    std::lock_guard lock(shared->mutex);
    shared->closed = true;
    shared->changed.notify_all();
  }

  explicit operator bool() const { return shared_ != nullptr; }

 private:
  std::shared_ptr<one_shot_detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<one_shot_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) = delete;
  ~Receiver() { give_up(); }

  // Waits for the answer, at most `timeout`. A receiver that timed out has given up: a later
  // send fails.
  std::variant<T, Closed, TimedOut> wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, timeout, [&] { return shared_->value.has_value() || shared_->closed; });
    if (shared_->value) return std::move(*shared_->value);
    if (shared_->closed) return Closed{};
    shared_->waiter_gone = true;
    return TimedOut{};
  }

 private:
  void give_up() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->waiter_gone = true;
  }
  std::shared_ptr<one_shot_detail::Shared<T>> shared_;
};

template <class T>
std::pair<Responder<T>, Receiver<T>> make_one_shot() {
  auto shared = std::make_shared<one_shot_detail::Shared<T>>();
  return {Responder<T>(shared), Receiver<T>(shared)};
}

}  // namespace kestrune::state
