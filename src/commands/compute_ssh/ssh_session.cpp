#include "commands/compute_ssh/ssh_session.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "commands/terminal/terminal_manager.h"

namespace kestrune::commands::compute_ssh {
namespace {

void signal_fd(int fd) {
  const std::uint64_t one = 1;
  // A full counter still reads as ready; nothing is lost when this write fails.
  (void)!::write(fd, &one, sizeof one);
}

}  // namespace

SshInputQueue::SshInputQueue() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

bool SshInputQueue::send(SshInput input) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return receiver_closed_ || queue_.size() < kInputQueueCapacity; });
  if (receiver_closed_) return false;
  queue_.push_back(std::move(input));
  lock.unlock();
  signal_fd(wake_.get());
  return true;
}

std::optional<SshInput> SshInputQueue::try_receive() {
  std::unique_lock lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  SshInput input = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  room_.notify_one();
  return input;
}

void SshInputQueue::close_receiver() {
  {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    queue_.clear();
  }
  room_.notify_all();
  receiver_gone_.notify_all();
}

bool SshInputQueue::wait_receiver_closed(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return receiver_gone_.wait_for(lock, timeout, [&] { return receiver_closed_; });
}

void SshInputQueue::close_sender() {
  {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
  }
  signal_fd(wake_.get());
}

bool SshInputQueue::sender_closed_and_empty() const {
  std::lock_guard lock(mutex_);
  return sender_closed_ && queue_.empty();
}

void SshInputQueue::drain_wake() {
  std::uint64_t count = 0;
  (void)!::read(wake_.get(), &count, sizeof count);
}

void append_output_lines(std::deque<std::string>& lines, std::string_view chunk) {
  // Only a chunk's newest kBufferedLines lines can stay, so a long one is cut to them before it
  // is split: they start after the newline that ends the line before them.
  std::size_t found = 0;
  for (std::size_t end = chunk.size() - (chunk.ends_with('\n') ? 1 : 0); end > 0;) {
    const std::size_t newline = chunk.rfind('\n', end - 1);
    if (newline == std::string_view::npos) break;
    if (++found == kBufferedLines) {
      chunk.remove_prefix(newline + 1);
      break;
    }
    end = newline;
  }
  for (auto& line : terminal::split_output_lines(chunk)) {
    while (lines.size() >= kBufferedLines) lines.pop_front();
    lines.push_back(std::move(line));
  }
}

SshSession::SshSession(std::string id, std::string instance_id, std::string name,
                       std::shared_ptr<SshInputQueue> input, std::shared_ptr<SshOutputBuffer> output)
    : id_(std::move(id)),
      instance_id_(std::move(instance_id)),
      input_(std::move(input)),
      output_(std::move(output)),
      name_(std::move(name)) {}

SshSession::~SshSession() { input_->close_sender(); }

std::string SshSession::name() const {
  std::shared_lock lock(name_mutex_);
  return name_;
}

SshSessionInfo SshSession::info() const { return {id_, name(), instance_id_}; }

std::string SshSession::output_tail(std::size_t n) {
  std::lock_guard lock(output_->mutex);
  return terminal::tail_lines(output_->lines, n);
}

}  // namespace kestrune::commands::compute_ssh
