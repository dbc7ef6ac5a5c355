#pragma once
// A scriptable WebSocket server on a loopback port (RFC 6455, written from the wire up so tests
// see exactly what the client sends), standing in for the realtime services. Each connection plays
// the next script of a queue (the last one repeating): send text or binary messages (whole or in
// fragments), pings, pauses, wait for client messages, a close handshake, or an abrupt cut. The
// handshake request, every client message, pong and close frame is recorded. Client frames must be
// masked: an unmasked one is answered with close code 1002. With TLS the server uses a fresh
// self-signed certificate for 127.0.0.1 and localhost, whose PEM file clients add as trust anchor.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kestrune::fakes {

struct WsStep {
  enum Kind { Text, Binary, Fragments, Ping, Pause, Expect, Close, Drop, AwaitClose, Raw };
  Kind kind = Text;
  std::string data;
  std::vector<std::string> pieces;  // Fragments
  bool text = true;                 // Fragments: the first frame's opcode
  std::chrono::milliseconds pause{0};
  std::size_t count = 0;  // Expect: this many more client messages
  int code = 1000;        // Close
};

class WsScript {
 public:
  WsScript& text(std::string message);
  WsScript& binary(std::string bytes);
  WsScript& fragments(std::vector<std::string> pieces, bool text = true);
  WsScript& ping(std::string payload = {});
  WsScript& pause(std::chrono::milliseconds wait);
  // Reads until `count` more data messages arrived (pings answered, pongs recorded); the script
  // ends early when the client closes or goes away.
  WsScript& expect(std::size_t count = 1);
  // Sends a close frame and waits (up to 5 s) for the client's.
  WsScript& close(int code = 1000, std::string reason = {});
  WsScript& drop();          // cuts the TCP connection without a close frame
  WsScript& await_close();   // reads until the client closes, answering its close frame
  WsScript& raw(std::string bytes);  // written unchanged (a bad frame)
  // The handshake is refused with this HTTP status instead of 101; the script's steps are unused.
  WsScript& refuse(int status, std::string body = {});

  const std::vector<WsStep>& steps() const { return steps_; }
  std::optional<std::pair<int, std::string>> refusal() const { return refusal_; }

 private:
  std::vector<WsStep> steps_;
  std::optional<std::pair<int, std::string>> refusal_;
};

struct WsReceived {
  bool text = true;
  std::string data;
};

struct WsConnectionRecord {
  std::string target;  // path and query of the handshake request
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::vector<WsReceived> messages;
  std::vector<std::chrono::steady_clock::time_point> sent_at;  // just before each text or binary step's write
  std::vector<std::string> pongs;
  std::vector<int> frame_opcodes;  // every client frame, continuation frames included
  std::optional<int> close_code;   // the client's close frame
  bool all_masked = true;
  bool finished = false;  // the connection is over

  std::optional<std::string> header(std::string_view name) const;
};

class FakeWebSocketServer {
 public:
  explicit FakeWebSocketServer(bool tls = false);
  ~FakeWebSocketServer();
  FakeWebSocketServer(const FakeWebSocketServer&) = delete;
  FakeWebSocketServer& operator=(const FakeWebSocketServer&) = delete;

  // Scripts for the coming connections, in order; the last one repeats.
  void play(std::vector<WsScript> scripts);
  void play(WsScript script) { play(std::vector<WsScript>{std::move(script)}); }

  int port() const { return port_; }
  // "ws://127.0.0.1:<port>" (or wss) followed by `path`.
  std::string url(std::string_view path = "/") const;
  std::string ca_file() const { return ca_file_; }

  std::size_t connection_count() const;
  // A copy of connection `index`'s record once it exists (waits up to `timeout`).
  std::optional<WsConnectionRecord> connection(std::size_t index,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until connection `index` received `count` messages (or ended); its record then.
  std::optional<WsConnectionRecord> wait_messages(std::size_t index, std::size_t count,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until connection `index` is over.
  std::optional<WsConnectionRecord> wait_finished(std::size_t index,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  struct Impl;

 private:
  void accept_loop();
  void serve(int fd, std::size_t index);

  std::unique_ptr<Impl> impl_;
  int listen_fd_ = -1;
  int port_ = 0;
  bool tls_ = false;
  std::string ca_file_;
  std::thread acceptor_;
};

}  // namespace kestrune::fakes
