#pragma once
// The reading and writing of a running MCP server's pipes, for the server's whole life. While a
// request of ours waits, its caller reads the server's output itself: it takes the response on its
// own thread, with no other thread woken to hand it over, and answers the server's own requests as
// they come. While none waits, a reader thread of the server's reads instead, so that the server's
// requests are answered at once then too (servers ask for roots or ping an idle client); the output
// passes between the two without waking that thread. Notifications, log lines and responses nobody
// awaits are passed over.
// A line to the server is written at once by whoever sends it, as far as the input takes it without
// waiting; what it does not take waits in a queue that a writer thread empties, so a server that
// stops reading its input never stops its output being read, and a request whose line the server
// does not take within the call's limit fails with that limit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"
#include "process/piped_child.h"

namespace kestrune::commands::local_mcp {

// What a request whose caller stopped it fails with; also the reason the server is given.
inline constexpr std::string_view kCancelledText = "MCP request cancelled";
// What a request in flight fails with when the server is stopped (by the user, or as the app
// ends) before it answered.
inline constexpr std::string_view kServerStoppedText = "MCP server was stopped before it answered";

class ServerReader {
 public:
  // The answer to one request of the server (a message with a "method" and an "id").
  using AnswerFn = std::function<nlohmann::json(const nlohmann::json& request)>;

  // Starts reading at once. `child` outlives the reader; nothing else reads its output. Fails
  // with the system's text when the reader's own descriptors cannot be made.
  static std::expected<std::unique_ptr<ServerReader>, std::string> start(process::PipedChild& child,
                                                                          std::string server_name, AnswerFn answer);
  ~ServerReader();
  ServerReader(const ServerReader&) = delete;
  ServerReader& operator=(const ServerReader&) = delete;

  // One line to the server's input, after the lines before it (the answers to the server go the
  // same way, so lines never interleave), and waited for until the server has taken it whole. A
  // line not taken within `limit` is withdrawn if none of it went yet, and fails with the limit's
  // text; otherwise the error is the system's text.
  std::expected<void, std::string> write(std::string_view line, std::chrono::milliseconds limit);

  // Writes the request line and reads the output for the response whose id is `id` (a message
  // without a "method" that has a "result" or an "error"). Each line the server writes meanwhile
  // gives `line_timeout` again, all of them together, and the writing of the request, `overall`.
  // The error is the client's text. A stop of `stop` ends the wait at once with kCancelledText; a
  // request already stopped is not sent. A request that reached the server and failed so is
  // followed by "notifications/cancelled" for its id (initialize excepted), and its late answer is
  // dropped. Requests made at once take their turns at the output.
  std::expected<nlohmann::json, std::string> exchange(std::uint64_t id, std::string_view line,
                                                      std::chrono::milliseconds line_timeout,
                                                      std::chrono::milliseconds overall, std::stop_token stop = {});

  // Whether the server has gone: its output ended, or its input refused a line.
  bool server_gone();

  // Says the server is being stopped on purpose: a request in flight that then sees the output
  // end fails with kServerStoppedText. Called before the child is interrupted.
  void stopping();

  // Stops reading and writing and waits for both threads; a request in flight then fails as at
  // the output's end (with kServerStoppedText). The child should have been interrupted first, or
  // the writer takes up to one slice to notice.
  void stop();

 private:
  // An eventfd: a wake-up that stays set until it is taken.
  struct Wake {
    base::UniqueFd fd;
    void set();
    void take();
    // Waits at most `limit` for it to be set, and takes it.
    void wait(std::chrono::milliseconds limit);
  };

  struct Outgoing {
    std::string line;
    std::size_t written = 0;
    bool answer = false;  // an answer to one of the server's requests
    // Who waits for its end: an exchange (woken through `exchange_wake_`), write (through
    // `changed_`), or nobody.
    enum class Waiter { none, exchange, writer } waiter = Waiter::none;
    enum class State { queued, writing, written, failed } state = State::queued;
    std::string error;
  };

  ServerReader(process::PipedChild& child, std::string server_name, AnswerFn answer, base::UniqueFd poller,
               base::UniqueFd reader_wake, base::UniqueFd exchange_wake);

  void run();
  // Reads the lines that have come while no exchange holds the output; false once it has ended.
  bool read_while_idle();
  // The response to `awaited` when `line` is one; otherwise passed over, or answered when it is
  // one of the server's requests.
  std::optional<nlohmann::json> take(const std::string& line, std::optional<std::uint64_t> awaited);
  void write_queued();
  // Under `mutex_`: written at once when nothing is ahead of it, as far as the input takes it
  // without waiting; the rest is queued for the writer thread.
  std::shared_ptr<Outgoing> send_line(std::string line, bool answer, Outgoing::Waiter waiter);
  void tell_waiter(const Outgoing& item);
  // Queues "notifications/cancelled" for a request that reached the server; called locked.
  void cancel_if_sent(const Outgoing& request, std::uint64_t id, const std::string& reason);
  void withdraw(const std::shared_ptr<Outgoing>& item);
  // The exchange once it holds the output, called and left locked.
  std::expected<nlohmann::json, std::string> exchange_held(std::unique_lock<std::mutex>& lock, std::uint64_t id,
                                                           std::string_view line, std::chrono::milliseconds line_timeout,
                                                           std::chrono::milliseconds overall,
                                                           const std::stop_token& stop);
  // The output passes to an exchange and back; both called locked. An exchange stopped while
  // another one holds the output gets none.
  bool hold_output(std::unique_lock<std::mutex>& lock, const std::stop_token& stop);
  void release_output();
  void watch_output(bool watched);
  // The whole lines an exchange read past its answer, taken before the output goes back (the
  // reader thread is woken only by what is still to be read); called unlocked.
  void take_buffered_lines();

  process::PipedChild& child_;
  std::string name_;
  AnswerFn answer_;
  base::UniqueFd poller_;  // epoll: the output while no exchange holds it, and `reader_wake_`
  Wake reader_wake_;       // the reader thread's: set to stop it
  Wake exchange_wake_;     // the exchange's: set by its stop and when its line is written or refused

  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  bool exchanging_ = false;  // an exchange holds the output
  bool reading_ = false;     // the reader thread is reading the output
  bool ended_ = false;
  bool input_refused_ = false;
  bool writing_ = false;  // the writer thread is writing the queue's first line
  std::deque<std::shared_ptr<Outgoing>> outgoing_;
  std::size_t queued_answer_bytes_ = 0;
  bool dropping_answers_ = false;
  std::condition_variable to_write_;

  std::atomic<bool> stopping_{false};
  std::atomic<bool> stopped_on_purpose_{false};  // stopping() or stop() was called
  std::thread thread_;
  std::thread writer_;
};

}  // namespace kestrune::commands::local_mcp
