#pragma once
// SurrealDB's WebSocket RPC (CBOR messages, sub-protocol "cbor") to a server or cloud instance,
// over ws:// or wss:// (TLS with the system's trusted certificates and host name checking).

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "db/surreal/transport.h"

namespace kestrune::db::surreal {

struct WebSocketAddress {
  bool tls = false;
  std::string host;  // without brackets for IPv6
  std::string port;
  std::string target;  // the path of the RPC endpoint, ending in "/rpc"
};

// Reads "ws://host[:port][/path]" or "wss://...". The RPC endpoint is "/rpc" below the path
// unless the path already ends in it.
std::expected<WebSocketAddress, std::string> parse_websocket_address(std::string_view address);

// Connects, completing the TLS and WebSocket handshakes before `deadline`.
std::expected<std::unique_ptr<Transport>, Error> open_websocket_transport(const WebSocketAddress& address,
                                                                          TransportEvents events, Deadline deadline);

}  // namespace kestrune::db::surreal
