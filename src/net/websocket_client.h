#pragma once
// A WebSocket client for one peer, over ws:// or wss:// (TLS with the system's trust store and
// host-name check): handshake headers, text and binary messages (fragmented ones arrive whole),
// pings answered with pongs, a closing handshake, and time limits on connecting, each send, each
// read and the close. Its own thread drives the connection and keeps reading into a queue, so one
// thread may wait in receive() while others send; sends are serialised. A receiver may also have
// messages handled on that thread as they arrive (WsArrival), sparing a thread wake-up per frame.
// A stop token cuts a connect or a receive short. Client frames are masked, as the protocol
// requires. Boost headers stay in the .cpp.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::net {

struct WsMessage {
  bool text = true;
  std::string data;
};

// Offered a message that arrives while receive() waits with nothing queued, on the connection's
// own thread, so it must not wait on the connection (sends, pings and the close are written
// there) nor for long. True: handled, it goes no further; false: it is queued for receive().
using WsArrival = std::function<bool(const WsMessage&)>;

// Connect: no connection or handshake (http_status set when the server answered but refused);
// Timeout: the time ran out; Closed: the peer sent a close frame (close_code, close_reason);
// Ended: the stream ended without one; Stopped: the stop token was triggered; Failed: anything else.
enum class WsErrorKind { Connect, Timeout, Closed, Ended, Stopped, Failed };

struct WsError {
  WsError() = default;
  WsError(WsErrorKind kind, std::string message, int http_status = 0)
      : kind(kind), message(std::move(message)), http_status(http_status) {}

  WsErrorKind kind = WsErrorKind::Failed;
  std::string message;
  int http_status = 0;
  int close_code = 0;
  std::string close_reason;
};

struct WsOptions {
  std::vector<std::pair<std::string, std::string>> headers;  // added to the handshake request, in order
  std::chrono::milliseconds connect_timeout{15'000};          // name lookup, TCP, TLS and handshake
  std::chrono::milliseconds close_timeout{5'000};             // the closing handshake before the socket is cut
  std::optional<std::string> ca_file;  // a further trust anchor (a PEM file), beside the system's
  std::size_t max_message = 256 * 1024 * 1024;
  std::size_t fragment_size = 0;  // 0: each message in one frame
};

class WebSocketClient {
 public:
  static std::expected<std::unique_ptr<WebSocketClient>, WsError> connect(std::string_view url, WsOptions options,
                                                                          std::stop_token stop = {});
  static std::expected<std::unique_ptr<WebSocketClient>, WsError> connect(std::string_view url,
                                                                          std::chrono::milliseconds timeout);
  // Drops the connection without a closing handshake (close() first for a clean end).
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // A send that runs out of time leaves the connection unusable (a frame may be half written).
  std::expected<void, WsError> send_text(std::string_view text, std::chrono::milliseconds timeout);
  std::expected<void, WsError> send_binary(std::string_view bytes, std::chrono::milliseconds timeout);
  std::expected<void, WsError> ping(std::string_view payload, std::chrono::milliseconds timeout);
  // The next message. Timeout leaves the connection usable; Closed/Ended/Failed come once the
  // queue of messages that arrived before them is empty.
  std::expected<WsMessage, WsError> receive(std::chrono::milliseconds timeout, std::stop_token stop = {});
  // The same, and while it waits with nothing queued each arriving message is offered to
  // `arrival` first; it has returned for the last time when this call returns. One receiver at a time.
  std::expected<WsMessage, WsError> receive(std::chrono::milliseconds timeout, std::stop_token stop,
                                            const WsArrival& arrival);
  // Sends a close frame and waits (close_timeout) for the peer's; the socket is cut either way.
  std::expected<void, WsError> close(int code = 1000, std::string_view reason = {});

  struct State;

 private:
  explicit WebSocketClient(std::shared_ptr<State> state);
  std::expected<void, WsError> write(int kind, std::string_view data, std::chrono::milliseconds timeout);
  std::shared_ptr<State> state_;
};

}  // namespace kestrune::net
