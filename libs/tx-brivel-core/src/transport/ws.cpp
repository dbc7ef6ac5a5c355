#include "tx_brivel_core/transport/ws.h"

#include "base/logger.h"
#include "net/websocket_client.h"

namespace tx_brivel_core {
namespace {

using kestrune::net::WsErrorKind;

auto log() { return kestrune::base::logger_for("tx_brivel_core::transport::ws"); }

// The relay may keep a link open as long as it likes; a long wait is repeated, never reported.
constexpr std::chrono::hours kReceiveWait{24};
// A send waits for the socket to take the frame; a relay that takes nothing for this long is gone.
constexpr std::chrono::seconds kSendWait{60};

}  // namespace

std::string_view transport_kind_name(TransportKind kind) {
  switch (kind) {
    case TransportKind::WebSocket: return "WebSocket";
    case TransportKind::UDP: return "UDP";
    case TransportKind::LAN: return "LAN";
  }
  return "WebSocket";
}

WsTransport::WsTransport(WsTransportOptions options) : options_(std::move(options)) {}
WsTransport::~WsTransport() = default;

std::shared_ptr<kestrune::net::WebSocketClient> WsTransport::current() const {
  std::lock_guard lock(client_mutex_);
  return client_;
}

Result<void> WsTransport::connect(std::string_view url, std::stop_token stop) {
  state_ = TransportState::Connecting;
  kestrune::net::WsOptions options;
  options.ca_file = options_.ca_file;
  options.max_message = kMaxRelayMessage;
  auto client = kestrune::net::WebSocketClient::connect(url, std::move(options), std::move(stop));
  if (!client) {
    // The relay answering the upgrade "unauthorized" or "forbidden" refuses this pairing's room:
    // trying again would not change that.
    const int status = client.error().http_status;
    if (status == 401 || status == 403) {
      log()->warn("WebSocket: {}", client.error().message);
      return std::unexpected(BrivelError::pairing_rejected());
    }
    return std::unexpected(BrivelError::websocket(client.error().message));
  }
  {
    std::lock_guard lock(client_mutex_);
    // An earlier connection ends without a close message.
    client_ = std::shared_ptr<kestrune::net::WebSocketClient>(std::move(*client));
  }
  state_ = TransportState::Connected;
  log()->info("WebSocket connected to {}", url);
  return {};
}

Result<void> WsTransport::send(std::string_view frame) {
  auto client = current();
  if (!client) return std::unexpected(BrivelError::not_connected());
  std::lock_guard lock(send_mutex_);
  if (auto sent = client->send_binary(frame, kSendWait); !sent) {
    return std::unexpected(BrivelError::websocket(sent.error().message));
  }
  return {};
}

Result<std::string> WsTransport::recv(std::stop_token stop) {
  auto client = current();
  if (!client) return std::unexpected(BrivelError::not_connected());
  std::lock_guard lock(recv_mutex_);
  for (;;) {
    auto message = client->receive(kReceiveWait, stop);
    if (message) {
      if (message->text) continue;
      return std::move(message->data);
    }
    switch (message.error().kind) {
      case WsErrorKind::Timeout: continue;
      case WsErrorKind::Closed:
      case WsErrorKind::Ended:
      case WsErrorKind::Stopped: return std::unexpected(BrivelError::connection_closed());
      default: return std::unexpected(BrivelError::websocket(message.error().message));
    }
  }
}

Result<void> WsTransport::close() {
  state_ = TransportState::Closing;
  std::shared_ptr<kestrune::net::WebSocketClient> client;
  {
    std::lock_guard lock(client_mutex_);
    client = std::move(client_);
    client_.reset();
  }
  if (client) {
    std::lock_guard lock(send_mutex_);
    (void)client->close();
  }
  state_ = TransportState::Disconnected;
  log()->info("WebSocket closed");
  return {};
}

}  // namespace tx_brivel_core
