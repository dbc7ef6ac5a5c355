#include "net/web_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace kestrune::net {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool local_v4(const unsigned char* b) {
  return b[0] == 0 || b[0] == 10 || b[0] == 127 || (b[0] == 169 && b[1] == 254) ||
         (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) ||
         (b[0] == 100 && (b[1] & 0xC0) == 64) || (b[0] == 198 && (b[1] & 0xFE) == 18);
}

bool local_v6(const unsigned char* b) {
  static constexpr std::array<unsigned char, 16> zero{};
  std::array<unsigned char, 16> loopback{};
  loopback[15] = 1;
  if (std::memcmp(b, zero.data(), 16) == 0 || std::memcmp(b, loopback.data(), 16) == 0) return true;
  if ((b[0] & 0xFE) == 0xFC) return true;                  // unique local fc00::/7
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;  // link-local fe80::/10
  bool mapped = std::all_of(b, b + 10, [](unsigned char c) { return c == 0; }) && b[10] == 0xFF && b[11] == 0xFF;
  return mapped && local_v4(b + 12);
}

bool local_sockaddr(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return local_v4(reinterpret_cast<const unsigned char*>(&v4->sin_addr));
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return local_v6(reinterpret_cast<const unsigned char*>(&v6->sin6_addr));
  }
  return false;
}

}  // namespace

bool is_local_ip_literal(std::string_view host) {
  std::string text(host);
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return local_v4(bytes);
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return local_v6(bytes);
  return false;
}

std::expected<std::string, std::string> web_address_host(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::unexpected("the address must start with http:// or https://");
  std::string scheme = lower(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") {
    return std::unexpected("only http and https addresses may be opened");
  }
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string host;
  if (rest.starts_with('[')) {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return std::unexpected("the address has no valid host");
    host = rest.substr(1, close - 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (host.empty()) return std::unexpected("the address has no host");
  return lower(host);
}

std::expected<void, std::string> check_web_address(std::string_view url, bool allow_local) {
  auto host = web_address_host(url);
  if (!host) return std::unexpected(host.error());
  if (allow_local) return {};
  const std::string refusal = "local and private addresses may not be opened: " + *host;
  std::string name = *host;
  while (name.ends_with('.')) name.pop_back();
  if (name == "localhost" || name.ends_with(".localhost")) return std::unexpected(refusal);
  if (is_local_ip_literal(name)) return std::unexpected(refusal);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A name that does not resolve here cannot be reached by the browser either.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return {};
  bool local = false;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) local = local || local_sockaddr(entry->ai_addr);
  freeaddrinfo(found);
  if (local) return std::unexpected(refusal);
  return {};
}

}  // namespace kestrune::net
