#pragma once
// One client WebSocket over TCP or TLS, with Beast's operations behind plain callbacks. Beast's
// stream templates are the largest code the app compiles: here they are compiled once, for every
// client of ours that speaks WebSocket, whatever its callbacks. Every call and every callback
// runs on the io_context's thread. Boost headers stay in the .cpp.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace boost::asio {
class io_context;
namespace ssl {
class context;
}
}  // namespace boost::asio
namespace boost::system {
class error_code;
}

namespace kestrune::net {

struct WsOpening {
  std::string host;  // as in the address, an IPv6 one without brackets
  std::string port;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // added to the handshake request, in order
  // The time limit of the TCP, TLS and WebSocket handshakes (the name lookup is not cut short).
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Which step of opening failed; for the WebSocket handshake, the server's answer when it gave one.
enum class WsOpenStep { Resolve, Connect, TlsSetUp, TlsHandshake, Handshake };
struct WsOpenFault {
  WsOpenStep step = WsOpenStep::Resolve;
  int status = 0;
  std::string reason;
};

class WebSocketStream {
 public:
  using Done = std::function<void(const boost::system::error_code&)>;
  using Opened = std::function<void(const boost::system::error_code&, const WsOpenFault&)>;
  // Each message as it arrives (`data` lives until the call returns), then the error that ended
  // the reading, with no data.
  using Arrived = std::function<void(const boost::system::error_code&, bool text, std::string_view data)>;

  // Plain TCP without `tls`; with it, TLS that checks the peer's certificate and host name.
  WebSocketStream(boost::asio::io_context& io, boost::asio::ssl::context* tls);
  ~WebSocketStream();
  WebSocketStream(const WebSocketStream&) = delete;
  WebSocketStream& operator=(const WebSocketStream&) = delete;

  // Name lookup, TCP, TLS and the WebSocket handshake; on success no time limit is left set.
  void open(WsOpening opening, Opened done);
  // Reads message after message until one fails.
  void read_all(Arrived arrived);
  void write(bool text, const void* data, std::size_t size, Done done);
  // A payload or a reason ends at its first NUL byte, as a C string.
  void ping(const std::string& payload, Done done);
  void close(int code, const std::string& reason, Done done);

  // The peer's close frame, once a read ended with it.
  int close_code() const;
  std::string close_reason() const;
  // The closing handshake's limit; no idle limit and no keep-alive pings.
  void limit_handshakes(std::chrono::steady_clock::duration limit);
  void read_message_max(std::size_t bytes);
  // 0: each message in one frame; otherwise frames of at most that many bytes (8 at least).
  void fragment(std::size_t bytes);
  // Operations still running when the limit passes end with a time-out.
  void expires_after(std::chrono::steady_clock::duration limit);
  // Cuts a name lookup short and the socket off, without a closing handshake.
  void cut();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrune::net
