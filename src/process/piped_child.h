#pragma once
// A long-lived child program spoken to over its standard input and output, one line at a time
// (local MCP servers). Its standard error is drained on a thread of its own so that a chatty
// child never stalls; what it says there goes to `on_stderr_line` when one is given. The child
// runs in a process group of its own; dropping the handle kills the group and reaps the child.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "base/unique_fd.h"

namespace kestrune::process {

struct LineTimedOut {};
struct StreamEnded {};
struct ReadFailed {
  std::string message;
};
// One read: the line (without its line feed), or why none came.
using LineRead = std::variant<std::string, LineTimedOut, StreamEnded, ReadFailed>;

struct PipedChildOptions {
  std::map<std::string, std::string> env;                     // added to (and overriding) the inherited environment
  bool empty_env = false;                                     // true: `env` is the child's whole environment
  std::function<void(std::string_view line)> on_stderr_line;  // called on the drain thread
};

class PipedChild {
 public:
  // Starts `program` (looked up on PATH when it holds no "/"). The error is the operating
  // system's description of why it could not be started.
  static std::expected<std::unique_ptr<PipedChild>, std::string> start(std::string_view program,
                                                                       std::span<const std::string> args,
                                                                       PipedChildOptions options = {});
  ~PipedChild();
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  pid_t pid() const { return pid_; }
  // Writes every byte; a write that takes none, or a closed input, fails with the system's text.
  std::expected<void, std::string> write_all(std::string_view bytes);
  // The next line of standard output, waiting at most `timeout` for it. Bytes of an unfinished
  // line stay buffered for the next call. A line that is not UTF-8 fails.
  LineRead read_line(std::chrono::milliseconds timeout);
  // SIGKILL to the group, then reaped; safe to call twice.
  void kill_and_reap();

 private:
  PipedChild(pid_t pid, base::UniqueFd in, base::UniqueFd out, base::UniqueFd err,
             std::function<void(std::string_view)> on_stderr_line);

  pid_t pid_;
  bool reaped_ = false;
  base::UniqueFd in_;
  base::UniqueFd out_;
  std::string buffer_;
  bool ended_ = false;
  std::atomic<bool> stop_drain_{false};
  std::thread drain_;
};

}  // namespace kestrune::process
