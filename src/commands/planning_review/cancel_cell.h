#pragma once
// A cancellation cell: one boolean, false at first, with one sending end and any number of
// receiving ends. Setting it, or dropping the sending end, tells every receiver's subscribers.
// A receiver can read the value without waiting; a subscription made after the change is told
// at once, so a cancellation set while nobody listened still reaches the next listener.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace kestrune::commands::planning_review {

namespace cancel_detail {
struct CellState;
}

class CancelSubscription {
 public:
  CancelSubscription() = default;
  CancelSubscription(CancelSubscription&& other) noexcept { *this = std::move(other); }
  CancelSubscription& operator=(CancelSubscription&& other) noexcept;
  ~CancelSubscription() { end(); }

 private:
  friend class CancelReceiver;
  void end();
  std::shared_ptr<cancel_detail::CellState> state_;
  std::uint64_t id_ = 0;
};

class CancelReceiver {
 public:
  CancelReceiver(const CancelReceiver& other);
  CancelReceiver& operator=(const CancelReceiver& other);
  CancelReceiver(CancelReceiver&& other) noexcept = default;
  CancelReceiver& operator=(CancelReceiver&& other) noexcept;
  ~CancelReceiver() { release(); }

  bool cancelled() const;
  // `told` runs once, on the thread that sets the cell or drops the sender (or here, when that
  // already happened), unless the subscription ends first.
  CancelSubscription on_change(std::function<void()> told) const;

 private:
  friend std::pair<class CancelSender, CancelReceiver> make_cancel_cell();
  explicit CancelReceiver(std::shared_ptr<cancel_detail::CellState> state);
  void release();
  std::shared_ptr<cancel_detail::CellState> state_;
};

class CancelSender {
 public:
  CancelSender(CancelSender&& other) noexcept = default;
  CancelSender& operator=(CancelSender&& other) noexcept;
  ~CancelSender();

  // Sets the value; "channel closed" when no receiving end is left to tell.
  std::expected<void, std::string> set(bool value) const;

 private:
  friend std::pair<CancelSender, CancelReceiver> make_cancel_cell();
  explicit CancelSender(std::shared_ptr<cancel_detail::CellState> state) : state_(std::move(state)) {}
  void drop();
  std::shared_ptr<cancel_detail::CellState> state_;
};

std::pair<CancelSender, CancelReceiver> make_cancel_cell();

}  // namespace kestrune::commands::planning_review
