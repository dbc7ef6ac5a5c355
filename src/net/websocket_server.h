#pragma once
// A plain WebSocket server (ws://, no TLS): a listener that completes the opening handshake for
// any path and hands each connection over. The listener and all its connections run on one I/O
// thread of the server's, so a message is answered where it was read, with no thread wake-up in
// between and no thread started per connection. Every handler runs on that thread and must not
// wait long; sends, closes and posts may come from any thread. Pings are answered with pongs of
// the same payload. Boost headers stay in the .cpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/websocket_client.h"

namespace kestrune::net {

// Message: one whole message. Control: a ping or pong while control frames are held (see
// hold_control_frames). Closed: the peer's close frame; Ended: the stream ended; Failed: a read
// error (`error` says which). The end kinds come once, last.
// A message's size limit once the peer has proved who it is.
inline constexpr std::size_t kWsMessageMax = 16 * 1024 * 1024;

struct WsServerEvent {
  enum class Kind { Message, Control, Closed, Ended, Failed };
  Kind kind = Kind::Message;
  WsMessage message;
  std::string error;
};

// The places a server's open connections hold: strangers and known peers.
struct WsPlaces {
  std::size_t strangers = 0;
  std::size_t known = 0;
  bool operator==(const WsPlaces&) const = default;
};

class WebSocketServerConnection {
 public:
  ~WebSocketServerConnection();
  WebSocketServerConnection(const WebSocketServerConnection&) = delete;
  WebSocketServerConnection& operator=(const WebSocketServerConnection&) = delete;

  // The peer's address: "ip:port", or "[ip]:port" for IPv6.
  const std::string& peer() const;
  // Starts reading; `on_event` runs on the server's I/O thread.
  void start(std::function<void(WsServerEvent)> on_event);
  // Queues a text message: messages go out one at a time in the order queued. `done` runs on the
  // I/O thread with nothing when the message was written, else why not ("connection closed",
  // "send timed out", ...), never inside this call; a send that runs out of time closes the
  // connection.
  void send_text(std::string text, std::function<void(std::string error)> done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The same, waiting for the outcome; never from the I/O thread.
  std::expected<void, std::string> send_text(std::string_view text,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // A close frame, then the socket is cut (at most the close limit later, whatever the peer
  // does); safe from any thread, more than once.
  void close();
  // The largest message read from now on (a bigger one ends the connection before its payload is
  // read); new connections start with the server's pre-login limit.
  void set_message_limit(std::size_t bytes);
  // While held (from before start() until released), a ping or pong is not answered: it arrives
  // as a Control event, and the connection is cut as soon as what is sent in reply to it has been
  // written (at once when nothing is), so no pong ever leaves. Released, pings get their pongs.
  void hold_control_frames(bool hold);
  // The peer proved who it is: its place leaves the strangers' pool, so it counts against no cap
  // and no newcomer can take it. Any thread.
  void mark_known();
  // Runs `task` on the I/O thread.
  void post(std::function<void()> task);
  // Runs `task` on the I/O thread once `delay` has passed, unless cancel_timer() (or a newer
  // start_timer) comes first; one timer per connection.
  void start_timer(std::chrono::milliseconds delay, std::function<void()> task);
  void cancel_timer();

  struct State;
  explicit WebSocketServerConnection(std::shared_ptr<State> state);

 private:
  std::shared_ptr<State> state_;
};

struct WsServerHandlers {
  // On the I/O thread, after the handshake.
  std::function<void(std::shared_ptr<WebSocketServerConnection>)> on_connection;
  std::function<void(const std::string& peer, const std::string& error)> on_handshake_error;
  // An accept error, or a full pool of strangers ("too many connections", "too many connections
  // from one address"; its oldest member past its grace was cut for the newcomer, or the newcomer
  // was refused): each text at most once a second.
  std::function<void(const std::string& error)> on_accept_error;
};

// A proxy of ours on this machine (a tunnel) that names each client it forwards in a header of
// the opening request. While `on()` says the proxy runs, a connection from `peer` is counted by
// the client the header names (by `peer` when it names none), and by no address until its
// request has come.
struct WsForwarding {
  std::string peer = "127.0.0.1";
  std::string header;
  std::function<bool()> on;
};

// What a listener open to anyone allows peers that have not proved who they are (strangers:
// never upgraded, or not marked known yet). The strangers are a pool of their own: when it is full
// (in all, or for the newcomer's address) its oldest member past its grace is cut to admit the
// newcomer, and the newcomer is refused when none is (net/websocket_places.h). Known peers never
// count against it.
struct WsServerLimits {
  std::size_t max_connections = 64;
  std::size_t max_per_address = 8;
  // From the accept to the end of the opening handshake.
  std::chrono::milliseconds upgrade_limit{5'000};
  // From a close to the cut, whatever the peer (or the stream) does meanwhile; any connection.
  std::chrono::milliseconds close_limit{5'000};
  // Until set_message_limit.
  std::size_t first_message_max = 8 * 1024;
  // The pause after a failed accept (out of files, for one), so that a full table is not retried in a loop.
  std::chrono::milliseconds accept_backoff{100};
  // How long a stranger keeps its place whatever newcomers come: from the accept, and again from
  // the upgrade, until its first message (a peer across the world needs a round trip for it).
  std::chrono::milliseconds first_frame_grace{1'000};
};

class WebSocketServer {
 public:
  // "failed to bind {ip}:{port}: {}" or "failed to get local addr: {}" on failure.
  static std::expected<std::unique_ptr<WebSocketServer>, std::string> bind(std::string_view ip, std::uint16_t port);
  ~WebSocketServer();
  WebSocketServer(const WebSocketServer&) = delete;
  WebSocketServer& operator=(const WebSocketServer&) = delete;

  // The places held now; a connection gives its place back however it ends.
  WsPlaces places() const;
  // Waits at most `timeout` until `done` holds for the places held; whether it did.
  bool wait_for_places(const std::function<bool(const WsPlaces&)>& done, std::chrono::milliseconds timeout) const;
  // The listener's local address as "ip:port" and its port.
  const std::string& local_address() const;
  std::uint16_t port() const;
  // Accepts until stop(); open connections are not touched (the I/O thread runs until the last
  // of them has ended).
  void serve(WsServerHandlers handlers, WsServerLimits limits = {}, std::optional<WsForwarding> forwarding = {});
  void stop();
  // Stops, closes every connection and waits for the I/O thread to end (cutting what is left after
  // `grace`), so that no handler runs once this returns; on the I/O thread itself it only closes.
  void shutdown(std::chrono::milliseconds grace = std::chrono::seconds(2));

  struct State;
  explicit WebSocketServer(std::shared_ptr<State> state);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kestrune::net
