#include "net/websocket_address.h"

namespace kestrune::net {

std::expected<WebSocketAddress, WebSocketAddressFault> parse_websocket_url(std::string_view address) {
  WebSocketAddress out;
  std::string_view rest;
  if (address.starts_with("ws://")) {
    rest = address.substr(5);
  } else if (address.starts_with("wss://")) {
    out.tls = true;
    rest = address.substr(6);
  } else {
    return std::unexpected(WebSocketAddressFault::NotWebSocket);
  }
  const auto slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  std::string path(slash == std::string_view::npos ? "" : rest.substr(slash));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected(WebSocketAddressFault::BadIpv6);
    out.host = std::string(authority.substr(1, close - 1));
    authority = authority.substr(close + 1);
    if (authority.starts_with(":")) out.port = std::string(authority.substr(1));
  } else {
    auto colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) out.port = std::string(authority.substr(colon + 1));
  }
  if (out.host.empty()) return std::unexpected(WebSocketAddressFault::NoHost);
  if (out.port.empty()) out.port = out.tls ? "443" : "80";
  if (out.port.find_first_not_of("0123456789") != std::string::npos) {
    return std::unexpected(WebSocketAddressFault::BadPort);
  }
  if (auto query = path.find_first_of("?#"); query != std::string::npos) path.resize(query);
  out.path = std::move(path);
  return out;
}

}  // namespace kestrune::net
