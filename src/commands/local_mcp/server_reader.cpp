#include "commands/local_mcp/server_reader.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <variant>

#include "base/logger.h"
#include "base/os_errors.h"
#include "base/utf8.h"

namespace kestrune::commands::local_mcp {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// How long the writer thread waits on a server that takes none of a line before it looks whether
// it is to stop.
constexpr std::chrono::milliseconds kWriteSlice{200};
// Answers to a server that does not read them are kept up to this much; past it they are
// dropped, as the server is not taking them anyway.
constexpr std::size_t kAnswerBacklog = 1024 * 1024;

auto reader_log() { return base::logger_for("kestrune_lib::commands::local_mcp"); }

bool id_matches(const json& message, std::uint64_t id) {
  auto found = message.find("id");
  if (found == message.end()) return false;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>() == id;
  if (found->is_number_integer()) return found->get<std::int64_t>() >= 0 && found->get<std::uint64_t>() == id;
  return false;
}

// A response settles a pending request; a message with a "method" is the server's own request or
// notification, however its id reads.
bool is_response(const json& message) {
  return !message.contains("method") && (message.contains("result") || message.contains("error"));
}

std::string seconds_text(std::chrono::milliseconds span) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count());
}

// The time left until `when`, rounded up so that a wait reaches it; none once it has passed.
std::chrono::milliseconds until(Clock::time_point when) {
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()));
}

}  // namespace

void ServerReader::Wake::set() {
  const std::uint64_t one = 1;
  // Fails only when the count is full, which is set all the same.
  if (::write(fd.get(), &one, sizeof one) < 0) return;
}

void ServerReader::Wake::take() {
  std::uint64_t count = 0;
  // Fails only when it was not set.
  if (::read(fd.get(), &count, sizeof count) < 0) return;
}

void ServerReader::Wake::wait(std::chrono::milliseconds limit) {
  pollfd ready{fd.get(), POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(limit.count())) > 0) take();
}

std::expected<std::unique_ptr<ServerReader>, std::string> ServerReader::start(process::PipedChild& child,
                                                                               std::string server_name,
                                                                               AnswerFn answer) {
  base::UniqueFd poller(::epoll_create1(EPOLL_CLOEXEC));
  if (!poller) return std::unexpected(base::os_error_text(errno));
  base::UniqueFd reader_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!reader_wake) return std::unexpected(base::os_error_text(errno));
  base::UniqueFd exchange_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!exchange_wake) return std::unexpected(base::os_error_text(errno));
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = reader_wake.get();
  if (::epoll_ctl(poller.get(), EPOLL_CTL_ADD, reader_wake.get(), &wake) != 0)
    return std::unexpected(base::os_error_text(errno));
  return std::unique_ptr<ServerReader>(new ServerReader(child, std::move(server_name), std::move(answer),
                                                        std::move(poller), std::move(reader_wake),
                                                        std::move(exchange_wake)));
}

ServerReader::ServerReader(process::PipedChild& child, std::string server_name, AnswerFn answer,
                           base::UniqueFd poller, base::UniqueFd reader_wake, base::UniqueFd exchange_wake)
    : child_(child),
      name_(std::move(server_name)),
      answer_(std::move(answer)),
      poller_(std::move(poller)),
      reader_wake_{std::move(reader_wake)},
      exchange_wake_{std::move(exchange_wake)} {
  watch_output(true);
  thread_ = std::thread([this] { run(); });
  writer_ = std::thread([this] { write_queued(); });
}

ServerReader::~ServerReader() { stop(); }

void ServerReader::stopping() { stopped_on_purpose_.store(true); }

void ServerReader::stop() {
  stopping();
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
    ended_ = true;
  }
  to_write_.notify_all();
  reader_wake_.set();
  exchange_wake_.set();
  for (auto* thread : {&thread_, &writer_})
    if (thread->joinable() && thread->get_id() != std::this_thread::get_id()) thread->join();
}

void ServerReader::watch_output(bool watched) {
  const int fd = child_.output_fd();
  if (fd < 0) return;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  // Removed, the output wakes nobody, and a thread waiting in the watch is not woken by the
  // removal itself; added back, output that came meanwhile wakes the reader thread at once.
  // Neither fails but on an output that is gone, which is watched or not alike.
  ::epoll_ctl(poller_.get(), watched ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &event);
}

bool ServerReader::hold_output(std::unique_lock<std::mutex>& lock, const std::stop_token& stop) {
  changed_.wait(lock, [&] { return !exchanging_ || stop.stop_requested(); });
  if (exchanging_) return false;
  exchanging_ = true;
  watch_output(false);
  // A reading under way stops at its next line.
  changed_.wait(lock, [this] { return !reading_; });
  return true;
}

void ServerReader::release_output() {
  exchanging_ = false;
  watch_output(true);
  changed_.notify_all();
}

void ServerReader::take_buffered_lines() {
  while (child_.has_buffered_read()) {
    auto read = child_.read_line(std::chrono::milliseconds(0));
    if (std::holds_alternative<process::StreamEnded>(read)) {
      std::lock_guard lock(mutex_);
      ended_ = true;
      return;
    }
    if (std::holds_alternative<process::LineTimedOut>(read)) return;
    if (auto* line = std::get_if<std::string>(&read)) take(*line, std::nullopt);
  }
}

void ServerReader::run() {
  while (!stopping_.load()) {
    epoll_event events[2];
    const int count = ::epoll_wait(poller_.get(), events, 2, -1);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 || stopping_.load()) break;
    bool output = false;
    for (int i = 0; i < count; ++i) output = output || events[i].data.fd != reader_wake_.fd.get();
    if (output && !read_while_idle()) break;
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
}

bool ServerReader::read_while_idle() {
  {
    std::lock_guard lock(mutex_);
    // An exchange took the output since the wake-up: it reads it itself.
    if (exchanging_) return true;
    reading_ = true;
  }
  bool open = true;
  while (true) {
    auto read = child_.read_line(std::chrono::milliseconds(0));
    if (std::holds_alternative<process::LineTimedOut>(read)) break;
    if (std::holds_alternative<process::StreamEnded>(read)) {
      open = false;
      break;
    }
    // A line that cannot be read is dropped: no request of ours waits for it.
    if (auto* line = std::get_if<std::string>(&read)) take(*line, std::nullopt);
    std::lock_guard lock(mutex_);
    if (exchanging_) break;
  }
  {
    std::lock_guard lock(mutex_);
    reading_ = false;
    if (!open) ended_ = true;
  }
  changed_.notify_all();
  return open;
}

std::optional<json> ServerReader::take(const std::string& line, std::optional<std::uint64_t> awaited) {
  const std::string_view text = base::trim_whitespace(line);
  if (text.empty()) return std::nullopt;
  json message = json::parse(text.begin(), text.end(), nullptr, false);
  if (!message.is_object()) return std::nullopt;
  if (awaited && is_response(message) && id_matches(message, *awaited)) return std::optional<json>(std::move(message));
  if (!message.contains("method") || !message.contains("id")) return std::nullopt;
  // The server waits on its own request: answer it now, whatever we are doing.
  std::string answer;
  try {
    answer = answer_(message).dump() + "\n";
  } catch (const json::exception& error) {
    reader_log()->warn("MCP server '{}': request not answered: {}", name_, error.what());
    return std::nullopt;
  }
  const std::string method = message["method"].is_string() ? message["method"].get<std::string>() : "?";
  // Sent or queued, never waited for: the output is read on whatever the server does with its
  // input.
  bool dropped = false;
  bool first_dropped = false;
  {
    std::lock_guard lock(mutex_);
    if (queued_answer_bytes_ + answer.size() > kAnswerBacklog) {
      dropped = true;
      first_dropped = !dropping_answers_;
      dropping_answers_ = true;
    } else {
      dropping_answers_ = false;
      send_line(std::move(answer), true, Outgoing::Waiter::none);
    }
  }
  if (first_dropped)
    reader_log()->warn("MCP server '{}' does not read its input: answers to its requests are dropped", name_);
  if (!dropped) reader_log()->debug("MCP server '{}' asked for {}: answered", name_, method);
  return std::nullopt;
}

std::shared_ptr<ServerReader::Outgoing> ServerReader::send_line(std::string line, bool answer,
                                                                Outgoing::Waiter waiter) {
  auto item = std::make_shared<Outgoing>();
  item->line = std::move(line);
  item->answer = answer;
  item->waiter = waiter;
  // Nothing writes any more: the line fails as a closed input would.
  if (stopping_.load()) {
    item->state = Outgoing::State::failed;
    item->error = base::os_error_text(EPIPE);
    return item;
  }
  if (!writing_ && outgoing_.empty()) {
    // The input is free: written from this thread, no other woken for it.
    auto sent = child_.write_within(item->line, std::chrono::milliseconds(0));
    if (!sent) {
      item->state = Outgoing::State::failed;
      item->error = sent.error();
      input_refused_ = true;
      if (answer)
        reader_log()->warn("MCP server '{}': an answer to its request could not be written: {}", name_, sent.error());
      return item;
    }
    item->written = *sent;
    if (item->written == item->line.size()) {
      item->state = Outgoing::State::written;
      return item;
    }
    // Partly taken: the writer thread finishes it before anything else.
    item->state = Outgoing::State::writing;
  }
  if (answer) queued_answer_bytes_ += item->line.size();
  outgoing_.push_back(item);
  to_write_.notify_one();
  return item;
}

void ServerReader::tell_waiter(const Outgoing& item) {
  if (item.waiter == Outgoing::Waiter::exchange) exchange_wake_.set();
  if (item.waiter == Outgoing::Waiter::writer) changed_.notify_all();
}

void ServerReader::withdraw(const std::shared_ptr<Outgoing>& item) {
  // A line partly written is finished, or the next one would be joined to its start.
  if (item->state != Outgoing::State::queued) return;
  if (auto found = std::ranges::find(outgoing_, item); found != outgoing_.end()) outgoing_.erase(found);
  item->state = Outgoing::State::failed;
}

void ServerReader::write_queued() {
  std::unique_lock lock(mutex_);
  while (true) {
    to_write_.wait(lock, [this] { return stopping_.load() || !outgoing_.empty(); });
    if (stopping_.load()) break;
    const auto item = outgoing_.front();
    item->state = Outgoing::State::writing;
    writing_ = true;
    const std::string_view rest = std::string_view(item->line).substr(item->written);
    lock.unlock();
    auto sent = child_.write_within(rest, kWriteSlice);
    lock.lock();
    writing_ = false;
    if (sent) item->written += *sent;
    if (sent && item->written < item->line.size()) continue;
    outgoing_.pop_front();
    if (item->answer) queued_answer_bytes_ -= item->line.size();
    if (sent) {
      item->state = Outgoing::State::written;
    } else {
      item->state = Outgoing::State::failed;
      item->error = sent.error();
      input_refused_ = true;
      if (item->answer)
        reader_log()->warn("MCP server '{}': an answer to its request could not be written: {}", name_, sent.error());
    }
    tell_waiter(*item);
  }
  // What was never written fails as a closed input would.
  for (const auto& item : outgoing_) {
    item->state = Outgoing::State::failed;
    item->error = base::os_error_text(EPIPE);
    tell_waiter(*item);
  }
  outgoing_.clear();
  queued_answer_bytes_ = 0;
}

std::expected<void, std::string> ServerReader::write(std::string_view line, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::unique_lock lock(mutex_);
  const auto item = send_line(std::string(line), false, Outgoing::Waiter::writer);
  while (true) {
    if (item->state == Outgoing::State::written) return {};
    if (item->state == Outgoing::State::failed) return std::unexpected(item->error);
    if (Clock::now() >= deadline) {
      withdraw(item);
      return std::unexpected(std::string("MCP server response timeout (30s)"));
    }
    changed_.wait_until(lock, deadline);
  }
}

void ServerReader::cancel_if_sent(const Outgoing& request, std::uint64_t id, const std::string& reason) {
  // A request never written is withdrawn whole; one the server has (or is being given) may still
  // run, so it is told the caller gave up, and its late answer matches nothing awaited.
  if (request.state != Outgoing::State::written && request.state != Outgoing::State::writing) return;
  // The protocol lets no client cancel its initialize request.
  const json sent = json::parse(request.line, nullptr, false);
  if (sent.is_object() && sent.value("method", json()) == "initialize") return;
  const json notice = {{"jsonrpc", "2.0"},
                       {"method", "notifications/cancelled"},
                       {"params", {{"requestId", id}, {"reason", reason}}}};
  send_line(notice.dump() + "\n", false, Outgoing::Waiter::none);
}

bool ServerReader::server_gone() {
  std::lock_guard lock(mutex_);
  return ended_ || input_refused_;
}

std::expected<json, std::string> ServerReader::exchange(std::uint64_t id, std::string_view line,
                                                        std::chrono::milliseconds line_timeout,
                                                        std::chrono::milliseconds overall, std::stop_token stop) {
  // Wakes the exchange, whether it reads or waits for its turn at the output (another one waking
  // early looks again and reads on); when the stop came first it runs here.
  const std::stop_callback waker(stop, [this] {
    exchange_wake_.set();
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  if (!hold_output(lock, stop)) return std::unexpected(std::string(kCancelledText));
  auto reply = exchange_held(lock, id, line, line_timeout, overall, stop);
  lock.unlock();
  take_buffered_lines();
  lock.lock();
  release_output();
  return reply;
}

std::expected<json, std::string> ServerReader::exchange_held(std::unique_lock<std::mutex>& lock, std::uint64_t id,
                                                             std::string_view line,
                                                             std::chrono::milliseconds line_timeout,
                                                             std::chrono::milliseconds overall,
                                                             const std::stop_token& stop) {
  if (stop.stop_requested()) return std::unexpected(std::string(kCancelledText));
  const auto started = Clock::now();
  const auto deadline = started + overall;
  const auto request = send_line(std::string(line), false, Outgoing::Waiter::exchange);
  // The request is withdrawn, and the server told once it has seen it.
  const auto give_up = [&](std::string failure) -> std::expected<json, std::string> {
    withdraw(request);
    cancel_if_sent(*request, id, failure);
    return std::unexpected(std::move(failure));
  };
  std::optional<json> response;
  std::optional<std::string> read_failure;
  auto last_line = started;
  std::optional<Clock::time_point> written_at;
  while (true) {
    // A server stopped on purpose refuses the line or ends its output because of the stop.
    if (!written_at && request->state == Outgoing::State::failed) {
      if (stopped_on_purpose_.load()) return std::unexpected(std::string(kServerStoppedText));
      return std::unexpected("Write to MCP server stdin: " + request->error);
    }
    if (!written_at && request->state == Outgoing::State::written) written_at = Clock::now();
    if (response) return std::move(*response);
    // The caller gave up: the server is told, as for a time-out, and the wait ends now.
    if (stop.stop_requested()) return give_up(std::string(kCancelledText));
    // The line that could not be read may have been the reply: the request has failed, and a
    // reply read after it is as late as any other.
    if (read_failure)
      return give_up(stopped_on_purpose_.load() ? std::string(kServerStoppedText)
                                                : "Read from MCP server stdout: " + std::move(*read_failure));
    // A request still being written learns first whether the server took it: a server that is
    // gone refuses the write, as it did before its output was seen to end.
    if (ended_ && written_at)
      return std::unexpected(std::string(stopped_on_purpose_.load() ? kServerStoppedText
                                                                     : "MCP server closed stdout (process exited)"));
    const auto line_deadline = std::max(written_at.value_or(started), last_line) + line_timeout;
    const auto wake = std::min(line_deadline, deadline);
    if (Clock::now() >= wake) {
      return give_up(deadline <= line_deadline ? "MCP server response timeout (" + seconds_text(overall) + "s)"
                                               : std::string("MCP server response timeout (30s)"));
    }
    const bool ended = ended_;
    lock.unlock();
    if (ended) {
      // Nothing more comes out: only whether the server took the request is left to learn.
      exchange_wake_.wait(until(wake));
    } else {
      auto read = child_.read_line(until(wake), exchange_wake_.fd.get());
      if (auto* text = std::get_if<std::string>(&read)) {
        last_line = Clock::now();
        response = take(*text, id);
      } else if (auto* failed = std::get_if<process::ReadFailed>(&read)) {
        last_line = Clock::now();
        read_failure = std::move(failed->message);
      } else if (std::holds_alternative<process::LineTimedOut>(read)) {
        // Its time, a stop, or the writer's word on the request: the loop says which.
        exchange_wake_.take();
      } else {
        lock.lock();
        ended_ = true;
        continue;
      }
    }
    lock.lock();
  }
}

}  // namespace kestrune::commands::local_mcp
