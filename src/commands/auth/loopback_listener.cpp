#include "commands/auth/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/os_errors.h"
#include "commands/auth/callback_request.h"
#include "base/utf8.h"

namespace kestrune::commands::auth {
namespace {

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000 ? 1'000'000 : static_cast<int>(left);
}

}  // namespace

CallbackConnection::~CallbackConnection() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CallbackConnection::read_request(std::size_t cap, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string received;
  char buffer[4096];
  while (received.size() < cap && !request_complete(received)) {
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // the time is up, or the socket failed
    const std::size_t want = std::min(sizeof buffer, cap - received.size());
    const ssize_t n = ::recv(fd_, buffer, want, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // closed by the peer, or a failed read: what came is all there is
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return base::to_utf8_lossy(received);
}

void CallbackConnection::write_all(std::string_view answer) {
  std::size_t written = 0;
  while (written < answer.size()) {
    const ssize_t n = ::send(fd_, answer.data() + written, answer.size() - written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<LoopbackListener, std::string> LoopbackListener::bind() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected("Failed to bind callback server: " + base::os_error_numbered(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected("Failed to bind callback server: " + base::os_error_numbered(error));
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected("Failed to get port: " + base::os_error_numbered(error));
  }
  return LoopbackListener(fd, ntohs(address.sin_port));
}

std::string LoopbackListener::redirect_uri() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::expected<std::optional<CallbackConnection>, std::string> LoopbackListener::accept_until(
    Clock::time_point deadline) {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected("set_nonblocking: " + base::os_error_numbered(errno));
  }
  for (;;) {
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) return std::optional<CallbackConnection>(CallbackConnection(connection));
    const int error = errno;
    if (error == EINTR || error == ECONNABORTED) continue;
    if (error != EAGAIN && error != EWOULDBLOCK)
      return std::unexpected("Accept error: " + base::os_error_numbered(error));
    if (Clock::now() > deadline) return std::optional<CallbackConnection>();
    // Waits for a connection, waking at the deadline; "exactly at the deadline" still accepts.
    pollfd waiting{fd_, POLLIN, 0};
    ::poll(&waiting, 1, remaining_ms(deadline) + 1);
  }
}

}  // namespace kestrune::commands::auth
