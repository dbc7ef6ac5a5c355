#pragma once
// The SSH terminals of this process: each session is a connection to a compute instance with a
// login shell, driven by its I/O bridge, which alone touches the connection. The session record
// holds the sending side of the bridge's input queue and the newest lines of its output.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/unique_fd.h"
#include "records/records.h"
#include "runtime/session_map.h"

namespace kestrune::commands::compute_ssh {

inline constexpr std::size_t kInputQueueCapacity = 256;
inline constexpr std::size_t kBufferedLines = 100;

struct SshData {
  std::string bytes;
};
struct SshResize {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
};
struct SshClose {};
using SshInput = std::variant<SshData, SshResize, SshClose>;

// The bounded queue between the session commands (many senders) and the bridge (one receiver).
// The bridge sleeps in poll(), so the queue also signals an event descriptor it watches.
class SshInputQueue {
 public:
  SshInputQueue();

  // Waits for room; false once the receiver has gone.
  bool send(SshInput input);
  // The next message, if one is waiting.
  std::optional<SshInput> try_receive();
  // The receiving side is gone: waiting and later sends fail.
  void close_receiver();
  // The sending side is gone: the receiver sees the end once the queue is empty.
  void close_sender();
  bool sender_closed_and_empty() const;
  // Waits until the receiver has gone (the bridge has ended); false on time-out.
  bool wait_receiver_closed(std::chrono::milliseconds timeout) const;
  // Readable while messages wait or the sender has gone.
  int wake_fd() const { return wake_.get(); }
  // Clears the wake-up once the bridge has looked.
  void drain_wake();

 private:
  mutable std::mutex mutex_;
  std::condition_variable room_;
  mutable std::condition_variable receiver_gone_;
  std::deque<SshInput> queue_;
  bool receiver_closed_ = false;
  bool sender_closed_ = false;
  base::UniqueFd wake_;
};

// The newest lines of the output, oldest first, without their line ends.
struct SshOutputBuffer {
  std::mutex mutex;
  std::deque<std::string> lines;
};

// Adds the lines of one chunk by the terminals' line rules, dropping the oldest beyond
// kBufferedLines.
void append_output_lines(std::deque<std::string>& lines, std::string_view chunk);

struct SshSessionSummary {
  std::string id;
  std::string name;
  std::string instance_id;
};
inline auto describe(records::For<SshSessionSummary> r) {
  return r.record("SshSessionSummary", r.required("id", &SshSessionSummary::id),
                  r.required("name", &SshSessionSummary::name),
                  r.required("instanceId", &SshSessionSummary::instance_id));
}
using SshSessionInfo = SshSessionSummary;

class SshSession {
 public:
  SshSession(std::string id, std::string instance_id, std::string name, std::shared_ptr<SshInputQueue> input,
             std::shared_ptr<SshOutputBuffer> output);
  // The last handle gone: the bridge sees its queue end.
  ~SshSession();
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;

  const std::string& id() const { return id_; }
  const std::string& instance_id() const { return instance_id_; }
  std::string name() const;
  SshSessionInfo info() const;
  // False once the bridge has ended.
  bool send(SshInput input) { return input_->send(std::move(input)); }
  std::string output_tail(std::size_t n);
  // Waits until the bridge has ended; false on time-out.
  bool wait_ended(std::chrono::milliseconds timeout) const { return input_->wait_receiver_closed(timeout); }

 private:
  const std::string id_;
  const std::string instance_id_;
  std::shared_ptr<SshInputQueue> input_;
  std::shared_ptr<SshOutputBuffer> output_;
  mutable std::shared_mutex name_mutex_;
  std::string name_;
};

struct SshManager : runtime::SessionMap<SshSession> {
  static constexpr std::string_view kStateKey = "sshManager";
};

}  // namespace kestrune::commands::compute_ssh
