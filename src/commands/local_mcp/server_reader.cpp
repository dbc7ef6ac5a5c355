#include "commands/local_mcp/server_reader.h"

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

// How long one read or write waits before its thread looks whether it is to stop.
constexpr std::chrono::milliseconds kReadSlice{200};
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

}  // namespace

ServerReader::ServerReader(process::PipedChild& child, std::string server_name, AnswerFn answer)
    : child_(child), name_(std::move(server_name)), answer_(std::move(answer)), last_line_(Clock::now()) {
  thread_ = std::thread([this] { run(); });
  writer_ = std::thread([this] { write_queued(); });
}

ServerReader::~ServerReader() { stop(); }

void ServerReader::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
  }
  to_write_.notify_all();
  for (auto* thread : {&thread_, &writer_})
    if (thread->joinable() && thread->get_id() != std::this_thread::get_id()) thread->join();
}

std::shared_ptr<ServerReader::Outgoing> ServerReader::queue_line(std::string line, bool answer) {
  auto item = std::make_shared<Outgoing>();
  item->line = std::move(line);
  item->answer = answer;
  // Nothing writes any more: the line fails as a closed input would.
  if (stopping_.load()) {
    item->state = Outgoing::State::failed;
    item->error = base::os_error_text(EPIPE);
    return item;
  }
  if (answer) queued_answer_bytes_ += item->line.size();
  outgoing_.push_back(item);
  to_write_.notify_one();
  return item;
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
    const std::string_view rest = std::string_view(item->line).substr(item->written);
    lock.unlock();
    auto sent = child_.write_within(rest, kWriteSlice);
    lock.lock();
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
    changed_.notify_all();
  }
  // What was never written fails as a closed input would.
  for (const auto& item : outgoing_) {
    item->state = Outgoing::State::failed;
    item->error = base::os_error_text(EPIPE);
  }
  outgoing_.clear();
  queued_answer_bytes_ = 0;
  changed_.notify_all();
}

std::expected<void, std::string> ServerReader::write(std::string_view line, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::unique_lock lock(mutex_);
  const auto item = queue_line(std::string(line), false);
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

void ServerReader::run() {
  while (!stopping_.load()) {
    auto read = child_.read_line(kReadSlice);
    if (std::holds_alternative<process::LineTimedOut>(read)) continue;
    if (std::holds_alternative<process::StreamEnded>(read)) break;
    if (auto* failed = std::get_if<process::ReadFailed>(&read)) {
      // The line is dropped; the request in flight, if any, fails with it.
      std::lock_guard lock(mutex_);
      last_line_ = Clock::now();
      if (awaited_ && !response_) read_failure_ = failed->message;
      changed_.notify_all();
      continue;
    }
    take(std::get<std::string>(read));
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

void ServerReader::take(const std::string& line) {
  const std::string text(base::trim_whitespace(line));
  const json message = text.empty() ? json(json::value_t::discarded) : json::parse(text, nullptr, false);
  {
    std::lock_guard lock(mutex_);
    last_line_ = Clock::now();
    if (message.is_object() && awaited_ && !response_ && is_response(message) && id_matches(message, *awaited_)) {
      response_ = message;
      changed_.notify_all();
      return;
    }
  }
  if (!message.is_object() || !message.contains("method") || !message.contains("id")) return;
  // The server waits on its own request: answer it now, whatever we are doing.
  std::string answer;
  try {
    answer = answer_(message).dump() + "\n";
  } catch (const json::exception& error) {
    reader_log()->warn("MCP server '{}': request not answered: {}", name_, error.what());
    return;
  }
  const std::string method = message["method"].is_string() ? message["method"].get<std::string>() : "?";
  // Queued, never waited for: this thread keeps reading whatever the server does with its input.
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
      queue_line(std::move(answer), true);
    }
  }
  if (first_dropped)
    reader_log()->warn("MCP server '{}' does not read its input: answers to its requests are dropped", name_);
  if (!dropped) reader_log()->debug("MCP server '{}' asked for {}: answered", name_, method);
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
  queue_line(notice.dump() + "\n", false);
}

bool ServerReader::server_gone() {
  std::lock_guard lock(mutex_);
  return ended_ || input_refused_;
}

std::expected<json, std::string> ServerReader::exchange(std::uint64_t id, std::string_view line,
                                                        std::chrono::milliseconds line_timeout,
                                                        std::chrono::milliseconds overall, std::stop_token stop) {
  // Wakes the wait below. Made before the lock is taken: when the stop came first it runs here.
  const std::stop_callback waker(stop, [this] {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
  const auto started = Clock::now();
  const auto deadline = started + overall;
  std::unique_lock lock(mutex_);
  // Awaited before it is written, so that a reply however fast is not passed over.
  awaited_ = id;
  response_.reset();
  read_failure_.reset();
  const auto request = queue_line(std::string(line), false);
  const auto forget = [this] {
    awaited_.reset();
    response_.reset();
    read_failure_.reset();
  };
  // The request is withdrawn, and the server told once it has seen it.
  const auto give_up = [&](std::string failure) -> std::expected<json, std::string> {
    forget();
    withdraw(request);
    cancel_if_sent(*request, id, failure);
    return std::unexpected(std::move(failure));
  };
  std::optional<Clock::time_point> written_at;
  while (true) {
    if (!written_at && request->state == Outgoing::State::failed) {
      forget();
      return std::unexpected("Write to MCP server stdin: " + request->error);
    }
    if (!written_at && request->state == Outgoing::State::written) written_at = Clock::now();
    // A failed read came first (the reader records one only while no response is in): the
    // request has failed, and a reply read after it is as late as any other.
    if (response_ && !read_failure_) {
      json reply = std::move(*response_);
      forget();
      return reply;
    }
    // The caller gave up: the server is told, as for a time-out, and the wait ends now.
    if (stop.stop_requested()) return give_up(std::string(kCancelledText));
    if (read_failure_) return give_up("Read from MCP server stdout: " + std::move(*read_failure_));
    // A request still being written learns first whether the server took it: a server that is
    // gone refuses the write, as it did before its output was seen to end.
    if (ended_ && written_at) {
      forget();
      return std::unexpected("MCP server closed stdout (process exited)");
    }
    const auto line_deadline = std::max(written_at.value_or(started), last_line_) + line_timeout;
    const auto wake = std::min(line_deadline, deadline);
    if (Clock::now() >= wake) {
      return give_up(deadline <= line_deadline ? "MCP server response timeout (" + seconds_text(overall) + "s)"
                                               : std::string("MCP server response timeout (30s)"));
    }
    changed_.wait_until(lock, wake);
  }
}

}  // namespace kestrune::commands::local_mcp
