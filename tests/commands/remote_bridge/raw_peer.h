#pragma once
// A peer of the bridge by hand, over loopback: raw sockets, the opening handshake and client
// frames written byte by byte, for the limits tests and the frame fuzzer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::commands::remote_bridge {

using namespace std::chrono_literals;

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

inline Fd tcp_connect(std::uint16_t port) {
  Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return Fd();
  return s;
}

// From `source`, one of the loopback range's addresses (127.0.0.0/8), as peers of several hosts.
inline Fd tcp_connect_from(std::uint16_t port, const char* source) {
  Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return Fd();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return Fd();
  return s;
}

// Closes with a reset (RST) rather than the orderly end of the stream.
inline void reset(Fd& s) {
  const linger hard{1, 0};
  ::setsockopt(s.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  s = Fd();
}

// A signal (libFuzzer's timeout alarm comes every few seconds, with no restart) is no end: the
// call is made again.
inline void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// What the server sends until it closes the connection (or has sent `enough`); nothing when it
// is still open after `patience` (the server's own limits are far shorter).
inline std::optional<std::string> read_to_close(int fd, std::chrono::milliseconds patience = 10s, std::string_view enough = {}) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
    if (!enough.empty() && got.find(enough) != std::string::npos) return got;
  }
}

// The opening handshake by hand; the server's answer head.
inline std::string upgrade(int fd) {
  send_all(fd,
           "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  std::string head;
  char c = 0;
  while (!head.ends_with("\r\n\r\n")) {
    errno = 0;
    const auto got = ::recv(fd, &c, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) break;
    head.push_back(c);
  }
  return head;
}

// A masked client text frame's header announcing `length` bytes of payload (the length in its
// shortest form, as the protocol requires).
inline std::string frame_header(std::uint64_t length) {
  std::string h{static_cast<char>(0x81)};
  int bytes = 0;
  if (length < 126) {
    h.push_back(static_cast<char>(0x80 | length));
  } else if (length < 65536) {
    h.push_back(static_cast<char>(0x80 | 126));
    bytes = 2;
  } else {
    h.push_back(static_cast<char>(0x80 | 127));
    bytes = 8;
  }
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) h.push_back(static_cast<char>((length >> shift) & 0xff));
  h += std::string("\x11\x22\x33\x44", 4);
  return h;
}

// A client message's frame, masked with the key of frame_header.
inline std::string frame(std::string_view text) {
  std::string out = frame_header(text.size());
  const char key[4] = {0x11, 0x22, 0x33, 0x44};
  for (std::size_t i = 0; i < text.size(); ++i) out.push_back(static_cast<char>(text[i] ^ key[i % 4]));
  return out;
}

// A masked client frame of any opcode (`first` is its first byte: FIN, the reserved bits, opcode).
inline std::string raw_frame(unsigned char first, std::string_view payload) {
  std::string out = frame(payload);
  out[0] = static_cast<char>(first);
  return out;
}

// The same without the mask a client must set.
inline std::string unmasked_frame(std::string_view text) {
  std::string out{static_cast<char>(0x81), static_cast<char>(text.size())};
  return out + std::string(text);
}

// The close code of the first frame in `bytes` when it is a close frame, else 0.
inline int close_code(const std::string& bytes) {
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0x88) return 0;
  return (static_cast<unsigned char>(bytes[2]) << 8) | static_cast<unsigned char>(bytes[3]);
}

}  // namespace kestrune::commands::remote_bridge
