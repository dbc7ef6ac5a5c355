#pragma once
// The parts of a "ws://" or "wss://" address, read once for every WebSocket client of the program.

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::net {

struct WebSocketAddress {
  bool tls = false;
  std::string host;  // without brackets for IPv6; user information dropped
  std::string port;  // the scheme's default when none is given
  std::string path;  // as given, without query or fragment; may be empty
};

enum class WebSocketAddressFault { NotWebSocket, BadIpv6, NoHost, BadPort };

std::expected<WebSocketAddress, WebSocketAddressFault> parse_websocket_url(std::string_view address);

}  // namespace kestrune::net
