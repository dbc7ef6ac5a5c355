#pragma once
// The relay transport over one WebSocket (ws or wss, TLS as the program's WebSocket client does
// it: the system's roots and the host name checked). Each relay frame is one binary message;
// text, ping and pong messages from the relay are skipped.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tx_brivel_core/transport.h"

namespace kestrune::net {
class WebSocketClient;
}

namespace tx_brivel_core {

// The largest message taken from the relay: a frame with its header.
inline constexpr std::size_t kMaxRelayMessage = 64 * 1024 * 1024;

struct WsTransportOptions {
  std::optional<std::string> ca_file;  // a further trust anchor (tests' self-signed relay)
};

class WsTransport final : public Transport {
 public:
  explicit WsTransport(WsTransportOptions options = {});
  ~WsTransport() override;

  Result<void> connect(std::string_view url, std::stop_token stop) override;
  Result<void> send(std::string_view frame) override;
  Result<std::string> recv(std::stop_token stop) override;
  Result<void> close() override;
  TransportState state() const override { return state_.load(); }
  TransportKind kind() const override { return TransportKind::WebSocket; }

 private:
  std::shared_ptr<kestrune::net::WebSocketClient> current() const;

  WsTransportOptions options_;
  mutable std::mutex client_mutex_;  // guards the pointer only
  std::shared_ptr<kestrune::net::WebSocketClient> client_;
  std::mutex send_mutex_;
  std::mutex recv_mutex_;
  std::atomic<TransportState> state_{TransportState::Disconnected};
};

}  // namespace tx_brivel_core
