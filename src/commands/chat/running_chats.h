#pragma once
// The chats in flight, each with its own stop source, so that cancel_generation can stop them.

#include <cstdint>
#include <stop_token>

namespace kestrune::commands::chat {

// Registers a stop source for the life of one chat call.
class RunningChat {
 public:
  RunningChat();
  ~RunningChat();
  RunningChat(const RunningChat&) = delete;
  RunningChat& operator=(const RunningChat&) = delete;

  std::stop_token token() const { return source_.get_token(); }
  bool stopped() const { return source_.stop_requested(); }

 private:
  std::uint64_t id_;
  std::stop_source source_;
};

// Requests a stop of every chat in flight; returns how many there were.
std::size_t stop_running_chats();

}  // namespace kestrune::commands::chat
