#pragma once
// A value behind its own reader-writer lock, shared by handle so that a task can keep the one
// cell it needs beyond the command that started it.

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

namespace kestrune::runtime {

template <class T>
class Cell {
 public:
  Cell() = default;
  explicit Cell(T value) : value_(std::move(value)) {}

  // A copy of the value, taken under the read lock.
  T get() const {
    std::shared_lock lock(mutex_);
    return value_;
  }

  void set(T value) {
    std::unique_lock lock(mutex_);
    value_ = std::move(value);
  }

  // Runs `fn` with a const reference under the read lock and returns its result.
  template <class F>
  auto read(F&& fn) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(fn)(std::as_const(value_));
  }

  // Runs `fn` with a mutable reference under the write lock and returns its result.
  template <class F>
  auto write(F&& fn) {
    std::unique_lock lock(mutex_);
    return std::forward<F>(fn)(value_);
  }

 private:
  mutable std::shared_mutex mutex_;
  T value_{};
};

// The process's one cell for values of type T, made on first use: a settings record that tests
// or a deployment may replace while requests read it. Each settings type gets its own.
template <class T>
Cell<T>& process_cell() {
  static Cell<T> cell;
  return cell;
}

template <class T>
using SharedCell = std::shared_ptr<Cell<T>>;

template <class T>
SharedCell<T> make_cell(T value = T{}) {
  return std::make_shared<Cell<T>>(std::move(value));
}

// A text that may be absent, such as a provider key or a folder path.
using TextSlot = SharedCell<std::optional<std::string>>;
using Flag = SharedCell<bool>;

}  // namespace kestrune::runtime
