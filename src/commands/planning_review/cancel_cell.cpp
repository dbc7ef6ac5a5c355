#include "commands/planning_review/cancel_cell.h"

#include <map>
#include <mutex>
#include <vector>

namespace kestrune::commands::planning_review {
namespace cancel_detail {

struct CellState {
  std::mutex mutex;
  bool value = false;
  bool sender_alive = true;
  std::size_t receivers = 0;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::function<void()>> subscribers;

  bool changed() const { return value || !sender_alive; }

  // Called with the lock held; the callbacks run after it is released.
  std::vector<std::function<void()>> take_subscribers() {
    std::vector<std::function<void()>> told;
    for (auto& [id, callback] : subscribers) told.push_back(std::move(callback));
    subscribers.clear();
    return told;
  }
};

}  // namespace cancel_detail

namespace {

void tell(std::vector<std::function<void()>> told) {
  for (auto& callback : told) callback();
}

}  // namespace

CancelSubscription& CancelSubscription::operator=(CancelSubscription&& other) noexcept {
  if (this != &other) {
    end();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void CancelSubscription::end() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->subscribers.erase(id_);
  state_.reset();
}

CancelReceiver::CancelReceiver(std::shared_ptr<cancel_detail::CellState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->receivers;
}

CancelReceiver::CancelReceiver(const CancelReceiver& other) : CancelReceiver(other.state_) {}

CancelReceiver& CancelReceiver::operator=(const CancelReceiver& other) {
  if (this != &other) *this = CancelReceiver(other);
  return *this;
}

CancelReceiver& CancelReceiver::operator=(CancelReceiver&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

void CancelReceiver::release() {
  if (!state_) return;  // moved from
  {
    std::lock_guard lock(state_->mutex);
    --state_->receivers;
  }
  state_.reset();
}

bool CancelReceiver::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->value;
}

CancelSubscription CancelReceiver::on_change(std::function<void()> told) const {
  CancelSubscription subscription;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->changed()) {
      subscription.state_ = state_;
      subscription.id_ = state_->next_id++;
      state_->subscribers.emplace(subscription.id_, std::move(told));
      return subscription;
    }
  }
  told();
  return subscription;
}

CancelSender& CancelSender::operator=(CancelSender&& other) noexcept {
  if (this != &other) {
    drop();
    state_ = std::move(other.state_);
  }
  return *this;
}

CancelSender::~CancelSender() { drop(); }

void CancelSender::drop() {
  if (!state_) return;
  std::vector<std::function<void()>> told;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
    told = state_->take_subscribers();
  }
  state_.reset();
  tell(std::move(told));
}

std::expected<void, std::string> CancelSender::set(bool value) const {
  std::vector<std::function<void()>> told;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->receivers == 0) return std::unexpected(std::string("channel closed"));
    state_->value = value;
    if (state_->changed()) told = state_->take_subscribers();
  }
  tell(std::move(told));
  return {};
}

std::pair<CancelSender, CancelReceiver> make_cancel_cell() {
  auto state = std::make_shared<cancel_detail::CellState>();
  return {CancelSender(state), CancelReceiver(state)};
}

}  // namespace kestrune::commands::planning_review
