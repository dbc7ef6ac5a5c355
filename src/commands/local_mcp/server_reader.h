#pragma once
// The one reader of a running MCP server's output, on a thread of its own for the server's life:
// it takes every line as it comes, answers the server's own requests at once (whether or not one
// of ours is waiting, as servers ask for roots or ping an idle client), and hands the response to
// the request in flight. Notifications, log lines and responses nobody awaits are passed over.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "process/piped_child.h"

namespace kestrune::commands::local_mcp {

class ServerReader {
 public:
  // The answer to one request of the server (a message with a "method" and an "id").
  using AnswerFn = std::function<nlohmann::json(const nlohmann::json& request)>;

  // Starts reading at once. `child` outlives the reader; nothing else reads its output.
  ServerReader(process::PipedChild& child, std::string server_name, AnswerFn answer);
  ~ServerReader();
  ServerReader(const ServerReader&) = delete;
  ServerReader& operator=(const ServerReader&) = delete;

  // One line to the server's input; the reader's answers are written through here too, so lines
  // never interleave. The error is the system's text.
  std::expected<void, std::string> write(std::string_view line);

  // Writes the request line and waits for the response whose id is `id` (a message without a
  // "method" that has a "result" or an "error"). Each line the server writes meanwhile gives
  // `line_timeout` again, all of them together `overall`. The error is the client's text.
  std::expected<nlohmann::json, std::string> exchange(std::uint64_t id, std::string_view line,
                                                      std::chrono::milliseconds line_timeout,
                                                      std::chrono::milliseconds overall);

  // Stops reading and waits for the thread; a request in flight then sees the output end. The
  // child should have been interrupted first, or the thread takes up to one read slice to notice.
  void stop();

 private:
  void run();
  void take(const std::string& line);

  process::PipedChild& child_;
  std::string name_;
  AnswerFn answer_;
  std::mutex write_mutex_;

  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  std::optional<std::uint64_t> awaited_;
  std::optional<nlohmann::json> response_;
  std::optional<std::string> read_failure_;
  std::chrono::steady_clock::time_point last_line_;
  bool ended_ = false;

  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kestrune::commands::local_mcp
