#pragma once
// The one reader of a running MCP server's output, on a thread of its own for the server's life:
// it takes every line as it comes, answers the server's own requests at once (whether or not one
// of ours is waiting, as servers ask for roots or ping an idle client), and hands the response to
// the request in flight. Notifications, log lines and responses nobody awaits are passed over.
// Lines to the server go through a queue that a writer thread of its own empties, so a server
// that stops reading its input never stops its output being read, and a request whose line the
// server does not take within the call's limit fails with that limit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "process/piped_child.h"

namespace kestrune::commands::local_mcp {

// What a request whose caller stopped it fails with; also the reason the server is given.
inline constexpr std::string_view kCancelledText = "MCP request cancelled";

class ServerReader {
 public:
  // The answer to one request of the server (a message with a "method" and an "id").
  using AnswerFn = std::function<nlohmann::json(const nlohmann::json& request)>;

  // Starts reading at once. `child` outlives the reader; nothing else reads its output.
  ServerReader(process::PipedChild& child, std::string server_name, AnswerFn answer);
  ~ServerReader();
  ServerReader(const ServerReader&) = delete;
  ServerReader& operator=(const ServerReader&) = delete;

  // One line to the server's input, queued after the lines before it (the reader's answers go the
  // same way, so lines never interleave), and waited for until the server has taken it whole. A
  // line not taken within `limit` is withdrawn if none of it went yet, and fails with the limit's
  // text; otherwise the error is the system's text.
  std::expected<void, std::string> write(std::string_view line, std::chrono::milliseconds limit);

  // Writes the request line and waits for the response whose id is `id` (a message without a
  // "method" that has a "result" or an "error"). Each line the server writes meanwhile gives
  // `line_timeout` again, all of them together, and the writing of the request, `overall`. The
  // error is the client's text. A stop of `stop` ends the wait at once with kCancelledText. A
  // request that reached the server and failed so is followed by "notifications/cancelled" for its
  // id (initialize excepted), and its late answer is dropped.
  std::expected<nlohmann::json, std::string> exchange(std::uint64_t id, std::string_view line,
                                                      std::chrono::milliseconds line_timeout,
                                                      std::chrono::milliseconds overall, std::stop_token stop = {});

  // Whether the server has gone: its output ended, or its input refused a line.
  bool server_gone();

  // Stops reading and writing and waits for both threads; a request in flight then sees the
  // output end. The child should have been interrupted first, or the threads take up to one
  // slice to notice.
  void stop();

 private:
  struct Outgoing {
    std::string line;
    std::size_t written = 0;
    bool answer = false;  // the reader's own answer to one of the server's requests
    enum class State { queued, writing, written, failed } state = State::queued;
    std::string error;
  };

  void run();
  void take(const std::string& line);
  void write_queued();
  // Under `mutex_`.
  std::shared_ptr<Outgoing> queue_line(std::string line, bool answer);
  // Queues "notifications/cancelled" for a request that reached the server; called locked.
  void cancel_if_sent(const Outgoing& request, std::uint64_t id, const std::string& reason);
  void withdraw(const std::shared_ptr<Outgoing>& item);

  process::PipedChild& child_;
  std::string name_;
  AnswerFn answer_;

  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  std::optional<std::uint64_t> awaited_;
  std::optional<nlohmann::json> response_;
  std::optional<std::string> read_failure_;
  std::chrono::steady_clock::time_point last_line_;
  bool ended_ = false;
  bool input_refused_ = false;
  std::deque<std::shared_ptr<Outgoing>> outgoing_;
  std::size_t queued_answer_bytes_ = 0;
  bool dropping_answers_ = false;
  std::condition_variable to_write_;

  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::thread writer_;
};

}  // namespace kestrune::commands::local_mcp
