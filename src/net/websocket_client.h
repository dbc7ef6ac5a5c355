#pragma once
// A blocking WebSocket client for one peer on plain ws:// (a local browser's DevTools endpoint):
// text messages out, messages in with a time limit that leaves the connection usable when it
// runs out. One thread uses a client at a time. Boost headers stay in the .cpp.

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::net {

struct WsMessage {
  bool text = true;
  std::string data;
};

enum class WsErrorKind { Connect, Timeout, Closed, Failed };

struct WsError {
  WsErrorKind kind = WsErrorKind::Failed;
  std::string message;
};

class WebSocketClient {
 public:
  // Opens "ws://host:port/path" and completes the handshake within `timeout`.
  static std::expected<std::unique_ptr<WebSocketClient>, WsError> connect(std::string_view url,
                                                                          std::chrono::milliseconds timeout);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  std::expected<void, WsError> send_text(std::string_view text, std::chrono::milliseconds timeout);
  // The next message; Timeout when none arrived in time (a read still under way is kept for the
  // next call), Closed when the peer ended the connection.
  std::expected<WsMessage, WsError> receive(std::chrono::milliseconds timeout);

 private:
  struct State;
  explicit WebSocketClient(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kestrune::net
