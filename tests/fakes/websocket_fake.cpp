#include "fakes/websocket_fake.h"

#include "fakes/test_certificate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace kestrune::fakes {
namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string accept_key(const std::string& key) {
  const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest.data());
  std::array<unsigned char, 64> out{};
  const int n = EVP_EncodeBlock(out.data(), digest.data(), static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
}

std::string frame(int opcode, bool fin, std::string_view payload) {
  std::string out;
  out += static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0F));
  const std::size_t n = payload.size();
  if (n < 126) {
    out += static_cast<char>(n);
  } else if (n < 65536) {
    out += static_cast<char>(126);
    out += static_cast<char>((n >> 8) & 0xFF);
    out += static_cast<char>(n & 0xFF);
  } else {
    out += static_cast<char>(127);
    for (int i = 7; i >= 0; --i) out += static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF);
  }
  out += payload;
  return out;
}

std::string close_payload(int code, std::string_view reason) {
  std::string out;
  out += static_cast<char>((code >> 8) & 0xFF);
  out += static_cast<char>(code & 0xFF);
  out += reason;
  return out;
}

}  // namespace

// ---- scripts

WsScript& WsScript::text(std::string message) {
  steps_.push_back({.kind = WsStep::Text, .data = std::move(message)});
  return *this;
}
WsScript& WsScript::binary(std::string bytes) {
  steps_.push_back({.kind = WsStep::Binary, .data = std::move(bytes)});
  return *this;
}
WsScript& WsScript::fragments(std::vector<std::string> pieces, bool text) {
  steps_.push_back({.kind = WsStep::Fragments, .pieces = std::move(pieces), .text = text});
  return *this;
}
WsScript& WsScript::ping(std::string payload) {
  steps_.push_back({.kind = WsStep::Ping, .data = std::move(payload)});
  return *this;
}
WsScript& WsScript::pause(std::chrono::milliseconds wait) {
  steps_.push_back({.kind = WsStep::Pause, .pause = wait});
  return *this;
}
WsScript& WsScript::expect(std::size_t count) {
  steps_.push_back({.kind = WsStep::Expect, .count = count});
  return *this;
}
WsScript& WsScript::close(int code, std::string reason) {
  steps_.push_back({.kind = WsStep::Close, .data = std::move(reason), .code = code});
  return *this;
}
WsScript& WsScript::drop() {
  steps_.push_back({.kind = WsStep::Drop});
  return *this;
}
WsScript& WsScript::await_close() {
  steps_.push_back({.kind = WsStep::AwaitClose});
  return *this;
}
WsScript& WsScript::raw(std::string bytes) {
  steps_.push_back({.kind = WsStep::Raw, .data = std::move(bytes)});
  return *this;
}
WsScript& WsScript::refuse(int status, std::string body) {
  refusal_ = std::pair{status, std::move(body)};
  return *this;
}

std::optional<std::string> WsConnectionRecord::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (lower(key) == lower(name)) return value;
  return std::nullopt;
}

// ---- server

struct FakeWebSocketServer::Impl {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<WsScript> scripts;
  std::vector<std::unique_ptr<WsConnectionRecord>> records;
  std::vector<int> open_fds;
  std::vector<std::thread> workers;
  bool stopping = false;
  std::unique_ptr<TestCertificate> credentials;
  SSL_CTX* tls = nullptr;

  template <class Change>
  void update(std::size_t index, Change change) {
    {
      std::lock_guard lock(mutex);
      change(*records[index]);
    }
    changed.notify_all();
  }
};

namespace {

// One accepted connection: bytes in and out, through TLS when the server has it.
class Peer {
 public:
  Peer(int fd, SSL* tls) : fd_(fd), tls_(tls) {}

  bool write(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const long n = tls_ ? SSL_write(tls_, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                          : ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Makes at least `n` bytes available; false at the end of the stream or the deadline.
  bool fill(std::size_t n, std::optional<Clock::time_point> deadline) {
    while (buffer_.size() < n) {
      if (!tls_ || SSL_pending(tls_) == 0) {
        int wait = -1;
        if (deadline) {
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
          if (left <= 0) return false;
          wait = static_cast<int>(left);
        }
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, wait) <= 0) return false;
      }
      std::array<char, 16384> chunk{};
      const long got = tls_ ? SSL_read(tls_, chunk.data(), static_cast<int>(chunk.size()))
                            : ::recv(fd_, chunk.data(), chunk.size(), 0);
      if (got <= 0) return false;
      buffer_.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return true;
  }

  std::string take(std::size_t n) {
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return out;
  }

  std::optional<std::string> read_head(Clock::time_point deadline) {
    while (buffer_.find("\r\n\r\n") == std::string::npos) {
      if (!fill(buffer_.size() + 1, deadline)) return std::nullopt;
    }
    return take(buffer_.find("\r\n\r\n") + 4);
  }

 private:
  int fd_;
  SSL* tls_;
  std::string buffer_;
};

struct Frame {
  bool fin = true;
  int opcode = 0;
  bool masked = false;
  std::string payload;
};

std::optional<Frame> read_frame(Peer& peer, std::optional<Clock::time_point> deadline) {
  if (!peer.fill(2, deadline)) return std::nullopt;
  const std::string head = peer.take(2);
  Frame out;
  out.fin = (static_cast<unsigned char>(head[0]) & 0x80) != 0;
  out.opcode = static_cast<unsigned char>(head[0]) & 0x0F;
  out.masked = (static_cast<unsigned char>(head[1]) & 0x80) != 0;
  std::uint64_t length = static_cast<unsigned char>(head[1]) & 0x7F;
  if (length >= 126) {
    const std::size_t bytes = length == 126 ? 2 : 8;
    if (!peer.fill(bytes, deadline)) return std::nullopt;
    const std::string ext = peer.take(bytes);
    length = 0;
    for (char c : ext) length = (length << 8) | static_cast<unsigned char>(c);
  }
  std::string mask;
  if (out.masked) {
    if (!peer.fill(4, deadline)) return std::nullopt;
    mask = peer.take(4);
  }
  if (!peer.fill(length, deadline)) return std::nullopt;
  out.payload = peer.take(length);
  if (out.masked)
    for (std::size_t i = 0; i < out.payload.size(); ++i) out.payload[i] = static_cast<char>(out.payload[i] ^ mask[i % 4]);
  return out;
}

}  // namespace

FakeWebSocketServer::FakeWebSocketServer(bool tls) : impl_(std::make_unique<Impl>()), tls_(tls) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listen_fd_, 16);
  socklen_t size = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  if (tls_) {
    impl_->credentials = std::make_unique<TestCertificate>();
    impl_->tls = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(impl_->tls, impl_->credentials->cert);
    SSL_CTX_use_PrivateKey(impl_->tls, impl_->credentials->key);
    ca_file_ = impl_->credentials->pem_file;
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeWebSocketServer::~FakeWebSocketServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    for (int fd : impl_->open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_fd_);
  for (auto& worker : impl_->workers) worker.join();
  if (impl_->tls) SSL_CTX_free(impl_->tls);
}

void FakeWebSocketServer::play(std::vector<WsScript> scripts) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts = std::move(scripts);
}

std::string FakeWebSocketServer::url(std::string_view path) const {
  return std::string(tls_ ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::size_t FakeWebSocketServer::connection_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records.size();
}

std::optional<WsConnectionRecord> FakeWebSocketServer::connection(std::size_t index,
                                                                  std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->records.size() > index; })) return std::nullopt;
  return *impl_->records[index];
}

std::optional<WsConnectionRecord> FakeWebSocketServer::wait_messages(std::size_t index, std::size_t count,
                                                                     std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, timeout, [&] {
        return impl_->records.size() > index &&
               (impl_->records[index]->messages.size() >= count || impl_->records[index]->finished);
      }))
    return std::nullopt;
  return *impl_->records[index];
}

std::optional<WsConnectionRecord> FakeWebSocketServer::wait_finished(std::size_t index,
                                                                     std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, timeout,
                               [&] { return impl_->records.size() > index && impl_->records[index]->finished; }))
    return std::nullopt;
  return *impl_->records[index];
}

void FakeWebSocketServer::accept_loop() {
  while (true) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Each frame leaves at once, as a realtime service sends audio: no wait for the peer's delayed ACK.
    const int no_delay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopping) {
      ::close(fd);
      return;
    }
    const std::size_t index = impl_->records.size();
    impl_->records.push_back(std::make_unique<WsConnectionRecord>());
    impl_->open_fds.push_back(fd);
    impl_->workers.emplace_back([this, fd, index] { serve(fd, index); });
  }
}

void FakeWebSocketServer::serve(int fd, std::size_t index) {
  WsScript script;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->scripts.empty()) script = impl_->scripts[std::min(index, impl_->scripts.size() - 1)];
  }
  SSL* tls = nullptr;
  bool closed = false;  // the closing handshake is over, or the connection is gone
  bool abrupt = false;
  auto finish = [&] {
    if (tls) {
      if (!abrupt) SSL_shutdown(tls);
      SSL_free(tls);
    }
    {
      std::lock_guard lock(impl_->mutex);
      ::shutdown(fd, SHUT_RDWR);
      impl_->open_fds.erase(std::find(impl_->open_fds.begin(), impl_->open_fds.end(), fd));
      ::close(fd);
      impl_->records[index]->finished = true;
    }
    impl_->changed.notify_all();
  };
  if (impl_->tls) {
    tls = SSL_new(impl_->tls);
    SSL_set_fd(tls, fd);
    if (SSL_accept(tls) != 1) return finish();
  }
  Peer peer(fd, tls);

  // The opening handshake.
  auto head = peer.read_head(Clock::now() + std::chrono::seconds(10));
  if (!head) return finish();
  std::string key;
  impl_->update(index, [&](WsConnectionRecord& record) {
    std::size_t line_end = head->find("\r\n");
    const std::string request_line = head->substr(0, line_end);
    const auto first = request_line.find(' ');
    const auto second = request_line.find(' ', first + 1);
    record.target = request_line.substr(first + 1, second - first - 1);
    std::size_t at = line_end + 2;
    while (at < head->size()) {
      const std::size_t end = head->find("\r\n", at);
      if (end == at || end == std::string::npos) break;
      const std::string line = head->substr(at, end - at);
      const auto colon = line.find(':');
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      record.headers.emplace_back(line.substr(0, colon), value);
      if (lower(line.substr(0, colon)) == "sec-websocket-key") key = value;
      at = end + 2;
    }
  });
  if (auto refusal = script.refusal()) {
    peer.write("HTTP/1.1 " + std::to_string(refusal->first) + " Refused\r\nContent-Length: " +
               std::to_string(refusal->second.size()) + "\r\nConnection: close\r\n\r\n" + refusal->second);
    return finish();
  }
  if (key.empty()) {
    peer.write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return finish();
  }
  peer.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
             accept_key(key) + "\r\n\r\n");

  // Reads one client frame and handles it; false when the connection is over.
  std::string assembling;
  bool assembling_text = true;
  auto handle_one = [&](std::optional<Clock::time_point> deadline) -> bool {
    auto got = read_frame(peer, deadline);
    if (!got) {
      if (deadline && Clock::now() >= *deadline) return true;  // nothing in time, not the end
      closed = true;
      return false;
    }
    impl_->update(index, [&](WsConnectionRecord& record) {
      record.frame_opcodes.push_back(got->opcode);
      if (!got->masked) record.all_masked = false;
    });
    if (!got->masked) {
      peer.write(frame(8, true, close_payload(1002, "unmasked frame")));
      closed = true;
      return false;
    }
    switch (got->opcode) {
      case 0x9: peer.write(frame(0xA, true, got->payload)); break;
      case 0xA: impl_->update(index, [&](WsConnectionRecord& record) { record.pongs.push_back(got->payload); }); break;
      case 0x8: {
        const int code = got->payload.size() >= 2 ? (static_cast<unsigned char>(got->payload[0]) << 8) |
                                                         static_cast<unsigned char>(got->payload[1])
                                                   : 1005;
        impl_->update(index, [&](WsConnectionRecord& record) { record.close_code = code; });
        peer.write(frame(8, true, got->payload.substr(0, 2)));
        closed = true;
        return false;
      }
      default:
        if (got->opcode != 0) {
          assembling.clear();
          assembling_text = got->opcode == 1;
        }
        assembling += got->payload;
        if (got->fin) {
          impl_->update(index, [&](WsConnectionRecord& record) {
            record.messages.push_back({assembling_text, assembling});
          });
          assembling.clear();
        }
    }
    return true;
  };
  auto message_count = [&] {
    std::lock_guard lock(impl_->mutex);
    return impl_->records[index]->messages.size();
  };

  for (const WsStep& step : script.steps()) {
    if (closed) break;
    bool gone = false;
    switch (step.kind) {
      case WsStep::Text:
      case WsStep::Binary: {
        const std::string bytes = frame(step.kind == WsStep::Text ? 1 : 2, true, step.data);
        const auto now = std::chrono::steady_clock::now();
        impl_->update(index, [&](WsConnectionRecord& record) { record.sent_at.push_back(now); });
        gone = !peer.write(bytes);
        break;
      }
      case WsStep::Fragments:
        for (std::size_t i = 0; i < step.pieces.size() && !gone; ++i) {
          const int opcode = i == 0 ? (step.text ? 1 : 2) : 0;
          gone = !peer.write(frame(opcode, i + 1 == step.pieces.size(), step.pieces[i]));
        }
        break;
      case WsStep::Ping: gone = !peer.write(frame(9, true, step.data)); break;
      case WsStep::Pause: std::this_thread::sleep_for(step.pause); break;
      case WsStep::Expect: {
        const std::size_t target = message_count() + step.count;
        while (message_count() < target)
          if (!handle_one(std::nullopt)) break;
        break;
      }
      case WsStep::Close: {
        if (!peer.write(frame(8, true, close_payload(step.code, step.data)))) {
          gone = true;
          break;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
          auto got = read_frame(peer, deadline);
          if (!got) break;
          if (got->opcode == 8) {
            const int code = got->payload.size() >= 2 ? (static_cast<unsigned char>(got->payload[0]) << 8) |
                                                             static_cast<unsigned char>(got->payload[1])
                                                       : 1005;
            impl_->update(index, [&](WsConnectionRecord& record) { record.close_code = code; });
            break;
          }
        }
        closed = true;
        break;
      }
      case WsStep::Drop: closed = abrupt = true; break;
      case WsStep::AwaitClose:
        while (handle_one(std::nullopt)) {
        }
        break;
      case WsStep::Raw: gone = !peer.write(step.data); break;
    }
    if (gone) closed = true;
  }
  // Past the script: answer the client until it closes or goes away.
  while (!closed && handle_one(std::nullopt)) {
  }
  finish();
}

}  // namespace kestrune::fakes
