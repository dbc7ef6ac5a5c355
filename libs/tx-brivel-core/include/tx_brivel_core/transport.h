#pragma once
// The relay link as the session sees it: connect to a URL, send one frame per message, receive
// the next frame, close. One send and one receive may be in progress together; connect and
// close need the transport to themselves.

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "tx_brivel_core/error.h"

namespace tx_brivel_core {

enum class TransportKind : std::uint8_t { WebSocket = 0, UDP = 1, LAN = 2 };
std::string_view transport_kind_name(TransportKind kind);

enum class TransportState : std::uint8_t { Disconnected = 0, Connecting = 1, Connected = 2, Closing = 3 };

class Transport {
 public:
  virtual ~Transport() = default;
  // `stop` cuts a connection attempt short (its handshake may otherwise wait out its time limit).
  virtual Result<void> connect(std::string_view url, std::stop_token stop) = 0;
  virtual Result<void> send(std::string_view frame) = 0;
  // ConnectionClosed when the far side closed the link, and when `stop` cut the wait short.
  virtual Result<std::string> recv(std::stop_token stop) = 0;
  virtual Result<void> close() = 0;
  virtual TransportState state() const = 0;
  virtual TransportKind kind() const = 0;
};

}  // namespace tx_brivel_core
