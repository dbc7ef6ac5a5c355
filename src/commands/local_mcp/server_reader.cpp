#include "commands/local_mcp/server_reader.h"

#include <variant>

#include "base/logger.h"
#include "base/utf8.h"

namespace kestrune::commands::local_mcp {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// How long one read waits before the thread looks whether it is to stop.
constexpr std::chrono::milliseconds kReadSlice{200};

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
}

ServerReader::~ServerReader() { stop(); }

void ServerReader::stop() {
  stopping_.store(true);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::expected<void, std::string> ServerReader::write(std::string_view line) {
  std::lock_guard lock(write_mutex_);
  return child_.write_all(line);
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
  if (auto written = write(answer); !written) {
    reader_log()->warn("MCP server '{}' asked for {}; the answer could not be written: {}", name_, method,
                   written.error());
    return;
  }
  reader_log()->debug("MCP server '{}' asked for {}: answered", name_, method);
}

std::expected<json, std::string> ServerReader::exchange(std::uint64_t id, std::string_view line,
                                                        std::chrono::milliseconds line_timeout,
                                                        std::chrono::milliseconds overall) {
  Clock::time_point written_at;
  {
    // Awaited before it is written, so that a reply however fast is not passed over.
    std::lock_guard lock(mutex_);
    awaited_ = id;
    response_.reset();
    read_failure_.reset();
  }
  const auto forget = [this] {
    awaited_.reset();
    response_.reset();
    read_failure_.reset();
  };
  if (auto written = write(line); !written) {
    std::lock_guard lock(mutex_);
    forget();
    return std::unexpected("Write to MCP server stdin: " + written.error());
  }
  written_at = Clock::now();
  const auto deadline = written_at + overall;
  std::unique_lock lock(mutex_);
  while (true) {
    if (response_) {
      json reply = std::move(*response_);
      forget();
      return reply;
    }
    if (read_failure_) {
      std::string failure = std::move(*read_failure_);
      forget();
      return std::unexpected("Read from MCP server stdout: " + failure);
    }
    if (ended_) {
      forget();
      return std::unexpected("MCP server closed stdout (process exited)");
    }
    const auto line_deadline = std::max(written_at, last_line_) + line_timeout;
    const auto wake = std::min(line_deadline, deadline);
    if (Clock::now() >= wake) {
      forget();
      if (deadline <= line_deadline) return std::unexpected("MCP server response timeout (" + seconds_text(overall) + "s)");
      return std::unexpected("MCP server response timeout (30s)");
    }
    changed_.wait_until(lock, wake);
  }
}

}  // namespace kestrune::commands::local_mcp
