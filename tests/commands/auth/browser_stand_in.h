#pragma once
// The browser's side of a sign-in callback: connects to the loopback port, sends the request in
// the pieces given (pausing between them; none: it closes its side) and reads the answer until
// the server closes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::testing {

inline std::string browser_visit(std::uint16_t port, const std::vector<std::string>& pieces,
                                 std::chrono::milliseconds pause = std::chrono::milliseconds(50)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "<no connection>";
  }
  // No pieces: a visit that connects and closes its side at once.
  if (pieces.empty()) ::shutdown(fd, SHUT_WR);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The pause is what is tested: it makes the server read each piece on its own, as from a
    // slow browser. Nothing here waits for work to finish.
    if (i > 0) std::this_thread::sleep_for(pause);
    ::send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
  }
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

// The redirect address found in an authorization address ("redirect_uri=http%3A%2F%2F127.0.0.1%3A<port>").
inline std::uint16_t redirect_port(const std::string& authorize_url) {
  const std::string marker = "redirect_uri=http%3A%2F%2F127.0.0.1%3A";
  const auto at = authorize_url.find(marker);
  if (at == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::stoi(authorize_url.substr(at + marker.size())));
}

// The value of `key` in a query.
inline std::string query_value(const std::string& url, const std::string& key) {
  const auto at = url.find("&" + key + "=") != std::string::npos ? url.find("&" + key + "=") : url.find("?" + key + "=");
  if (at == std::string::npos) return {};
  const auto start = at + key.size() + 2;
  return url.substr(start, url.find('&', start) - start);
}

}  // namespace kestrune::testing
