#pragma once
// The sign-in callback's listener: a TCP socket on an ephemeral port of 127.0.0.1, and the
// connections it accepts. Every wait has a deadline; nothing here blocks without one.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::commands::auth {

using Clock = std::chrono::steady_clock;

class CallbackConnection {
 public:
  explicit CallbackConnection(int fd) : fd_(fd) {}
  CallbackConnection(CallbackConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  CallbackConnection& operator=(CallbackConnection&&) = delete;
  ~CallbackConnection();

  // Reads until the request is complete (see request_complete), `cap` bytes have come, the
  // peer closed, or `timeout` passed; a request split across several packets arrives whole.
  // Invalid UTF-8 is replaced by U+FFFD.
  std::string read_request(std::size_t cap, std::chrono::milliseconds timeout);

  // Writes all of `answer`, resuming after interruptions; errors and a vanished peer are ignored.
  void write_all(std::string_view answer);

 private:
  int fd_;
};

class LoopbackListener {
 public:
  // Binds 127.0.0.1 on a port the system chooses: "Failed to bind callback server: {}" or
  // "Failed to get port: {}".
  static std::expected<LoopbackListener, std::string> bind();

  LoopbackListener(LoopbackListener&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}
  LoopbackListener& operator=(LoopbackListener&&) = delete;
  ~LoopbackListener();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}", no path and no trailing slash.
  std::string redirect_uri() const;

  // The next connection, or nothing once `deadline` has passed without one.
  // "set_nonblocking: {}" or "Accept error: {}" on a failure of the socket.
  std::expected<std::optional<CallbackConnection>, std::string> accept_until(Clock::time_point deadline);

 private:
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_;
  std::uint16_t port_;
};

}  // namespace kestrune::commands::auth
