#include "net/websocket_server.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/websocket.hpp>
#include <openssl/crypto.h>

#include "net/forwarded_client.h"
#include "net/websocket_places.h"

namespace kestrune::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

std::string address_text(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  const std::string ip = address.to_string();
  return (address.is_v6() ? "[" + ip + "]" : ip) + ":" + std::to_string(endpoint.port());
}

// The I/O context of one listener and all its connections; its thread holds it until the last
// operation has ended, so that open connections outlive the listener's stop.
struct IoHub {
  asio::io_context io;
  // Set when the thread has left `io.run()`.
  std::promise<void> ended;
  std::shared_future<void> ended_future = ended.get_future().share();
};

// The most of a proxied connection's opening request, read here: a proxy adds headers of its own,
// so it may pass the little the stream takes when it reads the request itself.
constexpr std::size_t kRequestMax = 8 * 1024;

// How long a dropped server waits for its connections' last operations (a close cuts the socket,
// so this is only reached when an owner keeps a connection open).
constexpr auto kIoThreadEndWait = std::chrono::seconds(5);

}  // namespace

// The places a server's connections hold (net/websocket_places.h); any thread, under its mutex.
using ConnectionBook = PlaceBook<WebSocketServerConnection::State>;

// Every member but `closing` is used on the I/O thread only.
struct WebSocketServerConnection::State : std::enable_shared_from_this<State> {
  explicit State(std::shared_ptr<IoHub> owner)
      : hub(std::move(owner)),
        ws(hub->io),
        upgrade_watch(hub->io),
        close_watch(hub->io),
        write_watch(hub->io),
        timer(hub->io) {}
  ~State() { unbook(); }

  std::shared_ptr<IoHub> hub;
  std::optional<WorkGuard> work{hub->io.get_executor()};  // while the connection's owner holds it
  websocket::stream<tcp::socket> ws;
  tcp::endpoint peer_endpoint;
  std::string peer;
  beast::flat_buffer buffer;
  std::function<void(WsServerEvent)> on_event;
  std::atomic<bool> closing{false};

  // Its place in the server's book, given back once the socket is closed (or taken from it when
  // a newcomer needs the place).
  std::shared_ptr<ConnectionBook> book;
  std::uint64_t book_id = 0;
  std::chrono::milliseconds grace{0};
  // Whether a message came yet: until then the place is inside its grace.
  bool spoken = false;
  // Why the connection was cut, when this side cut it: the owner hears it as the end's error.
  std::string end_reason;
  // The opening request of a proxied connection, read here to learn its client, and as parsed.
  std::string request;
  std::optional<http::request<http::empty_body>> upgrade_request;
  asio::steady_timer upgrade_watch;
  bool upgraded = false;
  bool upgrade_late = false;
  // From a close to the cut, whatever the stream does meanwhile.
  asio::steady_timer close_watch;
  std::chrono::milliseconds close_limit{5'000};

  void unbook() {
    if (!book) return;
    std::lock_guard lock(book->mutex);
    book->release(book_id);
  }

  void mark_known() {
    if (!book) return;
    std::lock_guard lock(book->mutex);
    book->mark_known(book_id);
  }

  // Its grace starts again (the upgrade), or ends (its first message came).
  void protect_for(std::chrono::milliseconds span) {
    if (!book) return;
    std::lock_guard lock(book->mutex);
    book->protect(book_id, Clock::now() + span);
  }

  void cut() {
    beast::error_code ignored;
    ws.next_layer().close(ignored);
    close_watch.cancel();
    unbook();
  }

  // Ends the connection at once, without a closing handshake (I/O thread); `reason` is what the
  // owner hears.
  void cut_now(std::string reason) {
    end_reason = std::move(reason);
    closing = true;
    cut();
  }

  struct Outgoing {
    std::string data;
    std::function<void(std::string)> done;
    std::chrono::milliseconds timeout;
    bool answered = false;  // told "send timed out" while the write still hangs
  };
  std::deque<Outgoing> outbox;
  bool writing = false;
  // The write's time limit, watched by one timer that is set again only when a write outlasts
  // the time it was set for, rather than once per message.
  Clock::time_point write_deadline;
  asio::steady_timer write_watch;
  bool watch_armed = false;
  Clock::time_point watch_at;
  std::uint64_t watch_generation = 0;

  asio::steady_timer timer;
  std::uint64_t timer_generation = 0;

  bool hold_control = false;
  bool cut_when_written = false;  // a held control frame came: its reply is the last thing sent

  // Beast answers a ping itself once this returns, but only after the writes already under way;
  // the owner's reply starts from the event, and the socket is cut when it is written.
  void control_arrived(websocket::frame_type kind) {
    if (!hold_control || kind == websocket::frame_type::close || closing) return;
    cut_when_written = true;
    WsServerEvent event;
    event.kind = WsServerEvent::Kind::Control;
    event.message.text = false;
    if (on_event) on_event(std::move(event));
    if (!writing && outbox.empty()) cut();
  }

  void read_next() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        WsServerEvent end;
        if (ec == websocket::error::closed) {
          end.kind = WsServerEvent::Kind::Closed;
        } else if (ec == asio::error::eof || ec == asio::error::connection_reset || self->closing) {
          end.kind = WsServerEvent::Kind::Ended;
        } else {
          end.kind = WsServerEvent::Kind::Failed;
        }
        end.error = self->end_reason.empty() ? ec.message() : self->end_reason;
        // Its place is free before the owner hears of the end.
        self->cut();
        if (self->on_event) self->on_event(std::move(end));
        self->on_event = nullptr;
        // Nothing is left to watch once the socket is gone.
        ++self->watch_generation;
        self->watch_armed = false;
        self->write_watch.cancel();
        return;
      }
      if (!self->spoken) {
        self->spoken = true;
        self->protect_for(std::chrono::milliseconds(0));
      }
      WsServerEvent event;
      event.message.text = self->ws.got_text();
      event.message.data = beast::buffers_to_string(self->buffer.data());
      self->buffer.consume(self->buffer.size());
      if (self->on_event) self->on_event(std::move(event));
      self->read_next();
    });
  }

  void enqueue(Outgoing out) {
    if (closing) {
      // Never inside the caller's send_text: its completion may send again.
      asio::post(hub->io, [done = std::move(out.done)] { done("connection closed"); });
      return;
    }
    outbox.push_back(std::move(out));
    if (!writing) write_next();
  }

  void write_next() {
    while (!outbox.empty() && closing) {
      Outgoing out = std::move(outbox.front());
      outbox.pop_front();
      if (!out.answered) out.done("connection closed");
    }
    if (outbox.empty()) {
      writing = false;
      return;
    }
    writing = true;
    Outgoing& out = outbox.front();
    write_deadline = Clock::now() + out.timeout;
    watch_write();
    ws.text(true);
    ws.async_write(asio::buffer(out.data), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      Outgoing done = std::move(self->outbox.front());
      self->outbox.pop_front();
      // Before the pong Beast holds back for this write can go out.
      if (self->cut_when_written && self->outbox.empty()) self->cut();
      if (!done.answered) done.done(ec ? ec.message() : std::string());
      self->write_next();
    });
  }

  void watch_write() {
    if (watch_armed && watch_at <= write_deadline) return;
    watch_armed = true;
    watch_at = write_deadline;
    const auto generation = ++watch_generation;
    write_watch.expires_at(write_deadline);
    write_watch.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
      if (generation != self->watch_generation) return;
      self->watch_armed = false;
      if (ec || !self->writing || self->outbox.empty() || self->outbox.front().answered) return;
      if (Clock::now() < self->write_deadline) return self->watch_write();
      // A half-written frame leaves nothing usable.
      auto& stuck = self->outbox.front();
      stuck.answered = true;
      auto done = std::move(stuck.done);
      self->begin_close();
      done("send timed out");
    });
  }

  void begin_close() {
    if (closing.exchange(true)) return;
    asio::post(hub->io, [self = shared_from_this()] { self->close_now(); });
  }

  // A closing handshake, so that what was sent before reaches the peer ahead of the end; the
  // stream's time limit cuts a peer that never answers it, and the close limit one whose frame
  // the stream must fail the connection for meanwhile (its read then waits for the handshake and
  // the handshake for the read, and neither ever ends).
  void close_now() {
    // Not upgraded yet (or no longer open): nothing to say goodbye with.
    if (!ws.is_open()) return cut();
    close_watch.expires_after(close_limit);
    close_watch.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->close_late();
    });
    ws.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
      beast::error_code ignored;
      self->ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
      self->cut();
    });
  }

  // The close limit ran out: the place comes back, and the owner hears of the end. A fresh stream
  // in place of the old drops the operations that will never end, and with them what they hold
  // of this connection.
  void close_late() {
    cut();
    std::destroy_at(&ws);
    std::construct_at(&ws, hub->io);
    ++watch_generation;
    watch_armed = false;
    write_watch.cancel();
    if (!on_event) return;
    auto owner = std::move(on_event);
    on_event = nullptr;
    WsServerEvent end;
    end.kind = WsServerEvent::Kind::Ended;
    end.error = "the closing handshake timed out";
    owner(std::move(end));
  }
};

WebSocketServerConnection::WebSocketServerConnection(std::shared_ptr<State> state) : state_(std::move(state)) {}

WebSocketServerConnection::~WebSocketServerConnection() {
  close();
  asio::post(state_->hub->io, [state = state_] { state->work.reset(); });
}

const std::string& WebSocketServerConnection::peer() const { return state_->peer; }

void WebSocketServerConnection::start(std::function<void(WsServerEvent)> on_event) {
  asio::post(state_->hub->io, [state = state_, on_event = std::move(on_event)]() mutable {
    state->on_event = std::move(on_event);
    state->ws.control_callback([weak = std::weak_ptr(state)](websocket::frame_type kind, beast::string_view) {
      if (auto self = weak.lock()) self->control_arrived(kind);
    });
    state->read_next();
  });
}

void WebSocketServerConnection::send_text(std::string text, std::function<void(std::string error)> done,
                                          std::chrono::milliseconds timeout) {
  // From the I/O thread the write starts at once: an answer leaves while its question is handled.
  asio::dispatch(state_->hub->io, [state = state_, out = State::Outgoing{std::move(text), std::move(done), timeout}]() mutable {
    state->enqueue(std::move(out));
  });
}

std::expected<void, std::string> WebSocketServerConnection::send_text(std::string_view text,
                                                                      std::chrono::milliseconds timeout) {
  auto outcome = std::make_shared<std::promise<std::string>>();
  auto result = outcome->get_future();
  send_text(std::string(text), [outcome](std::string error) { outcome->set_value(std::move(error)); }, timeout);
  if (auto error = result.get(); !error.empty()) return std::unexpected(error);
  return {};
}

void WebSocketServerConnection::close() { state_->begin_close(); }

void WebSocketServerConnection::set_message_limit(std::size_t bytes) {
  asio::dispatch(state_->hub->io, [state = state_, bytes] { state->ws.read_message_max(bytes); });
}

void WebSocketServerConnection::hold_control_frames(bool hold) {
  asio::dispatch(state_->hub->io, [state = state_, hold] { state->hold_control = hold; });
}

void WebSocketServerConnection::mark_known() { state_->mark_known(); }

void WebSocketServerConnection::post(std::function<void()> task) { asio::post(state_->hub->io, std::move(task)); }

void WebSocketServerConnection::start_timer(std::chrono::milliseconds delay, std::function<void()> task) {
  asio::dispatch(state_->hub->io, [state = state_, delay, task = std::move(task)]() mutable {
    const auto generation = ++state->timer_generation;
    state->timer.expires_after(delay);
    state->timer.async_wait([state, generation, task = std::move(task)](beast::error_code ec) {
      if (ec || generation != state->timer_generation) return;
      task();
    });
  });
}

void WebSocketServerConnection::cancel_timer() {
  asio::dispatch(state_->hub->io, [state = state_] {
    ++state->timer_generation;
    state->timer.cancel();
  });
}

struct WebSocketServer::State : std::enable_shared_from_this<State> {
  std::shared_ptr<IoHub> hub = std::make_shared<IoHub>();
  std::optional<WorkGuard> work;  // from serve() to stop()
  std::optional<tcp::acceptor> acceptor;
  std::string local_address;
  std::uint16_t port = 0;
  WsServerHandlers handlers;
  WsServerLimits limits;
  std::shared_ptr<ConnectionBook> book = std::make_shared<ConnectionBook>();
  std::optional<WsForwarding> forwarding;
  // When each kind of accept error was last reported (I/O thread).
  std::unordered_map<std::string, Clock::time_point> reported;
  std::optional<asio::steady_timer> backoff;
  std::thread thread;  // from serve(); joined or let go by the server's owner
  std::mutex stop_mutex;
  bool serving = false;
  bool stopped = false;
  std::atomic<bool> stopping{false};

  // At most once a second per text, so that a peer cannot fill the log.
  void report(const std::string& error) {
    const auto now = Clock::now();
    auto [it, fresh] = reported.try_emplace(error, now);
    if (!fresh) {
      if (now - it->second < std::chrono::seconds(1)) return;
      it->second = now;
    }
    if (handlers.on_accept_error) handlers.on_accept_error(error);
  }

  void accept_next() {
    auto connection = std::make_shared<WebSocketServerConnection::State>(hub);
    acceptor->async_accept(connection->ws.next_layer(), connection->peer_endpoint,
                           [self = shared_from_this(), connection](beast::error_code ec) {
                             if (self->stopping) return;
                             if (ec) {
                               self->report(ec.message());
                               // Out of files the same accept fails again at once: wait for one to
                               // be freed (the upgrade limit frees those of idle peers).
                               self->backoff->expires_after(self->limits.accept_backoff);
                               self->backoff->async_wait([self](beast::error_code waited) {
                                 if (!waited && !self->stopping) self->accept_next();
                               });
                               return;
                             }
                             self->admit(connection);
                             self->accept_next();
                           });
  }

  PlaceCaps caps() const { return {limits.max_connections, limits.max_per_address, limits.first_frame_grace}; }

  // Whether the peer is the proxy of ours, running now: its connections are counted by the
  // client each one names.
  bool from_proxy(const tcp::endpoint& peer) const {
    if (!forwarding || !forwarding->on) return false;
    beast::error_code ec;
    const auto proxy = asio::ip::make_address(forwarding->peer, ec);
    return !ec && peer.address() == proxy && forwarding->on();
  }

  // A full pool makes room for the newcomer with the place of its oldest stranger past the grace,
  // so that idle or stalled peers cannot keep the door shut; while every stranger is inside its
  // grace the newcomer is refused, so that a flood cannot cut a peer off halfway through its
  // login. Known peers hold places of their own.
  void admit(const std::shared_ptr<WebSocketServerConnection::State>& connection) {
    const bool proxied = from_proxy(connection->peer_endpoint);
    // A proxied client's address comes with its request.
    const std::string address =
        proxied ? std::string() : address_key(connection->peer_endpoint.address().to_string()).value_or("?");
    ConnectionBook::Outcome outcome;
    {
      std::lock_guard lock(book->mutex);
      outcome = book->admit(address, connection, caps(), Clock::now(), connection->book_id);
    }
    if (outcome.full) report(outcome.full);
    give_way(outcome);
    if (!outcome.admitted) {
      beast::error_code ignored;
      connection->ws.next_layer().close(ignored);
      return;
    }
    connection->book = book;
    connection->grace = limits.first_frame_grace;
    handshake(connection, proxied);
  }

  // Its place is gone already; its owner hears of the end as of any other, with the reason.
  static void give_way(const ConnectionBook::Outcome& outcome) {
    if (outcome.evicted)
      outcome.evicted->cut_now(std::string("its place went to a newcomer (") + outcome.full + ")");
  }

  void handshake(const std::shared_ptr<WebSocketServerConnection::State>& connection, bool proxied) {
    connection->peer = address_text(connection->peer_endpoint);
    connection->close_limit = limits.close_limit;
    // Until login a message is small; the owner raises the limit for a peer it knows.
    connection->ws.read_message_max(limits.first_message_max);
    // The opening handshake has the upgrade limit, kept by a timer of our own that cuts the socket.
    connection->ws.set_option(
        websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
    connection->upgrade_watch.expires_after(limits.upgrade_limit);
    connection->upgrade_watch.async_wait([connection](beast::error_code ec) {
      if (ec || connection->upgraded) return;
      connection->upgrade_late = true;
      beast::error_code ignored;
      connection->ws.next_layer().close(ignored);
    });
    if (!proxied) {
      connection->ws.async_accept(
          [self = shared_from_this(), connection](beast::error_code ec) { self->upgraded(connection, ec); });
      return;
    }
    // The request is read here first, for the client it names, and then handed to the upgrade
    // (a client sends nothing more before the answer).
    asio::async_read_until(
        connection->ws.next_layer(), asio::dynamic_buffer(connection->request, kRequestMax), "\r\n\r\n",
        [self = shared_from_this(), connection](beast::error_code ec, std::size_t head) {
          if (ec) return self->upgraded(connection, ec);
          const std::string_view request = std::string_view(connection->request).substr(0, head);
          http::request_parser<http::empty_body> parser;
          parser.header_limit(kRequestMax);
          parser.put(asio::buffer(request.data(), request.size()), ec);
          if (!ec && !parser.is_header_done()) ec = http::error::partial_message;
          if (ec) return self->upgraded(connection, ec);
          const auto client = forwarded_client(request, self->forwarding->header);
          const std::string address =
              client.value_or(address_key(connection->peer_endpoint.address().to_string()).value_or("?"));
          ConnectionBook::Outcome outcome;
          {
            std::lock_guard lock(self->book->mutex);
            outcome = self->book->settle(connection->book_id, address, self->caps(), Clock::now());
          }
          if (outcome.full) self->report(outcome.full);
          give_way(outcome);
          if (!outcome.admitted) {
            // Refused, or given way meanwhile: no upgrade.
            connection->upgrade_watch.cancel();
            connection->cut();
            return;
          }
          connection->upgrade_request.emplace(parser.release());
          std::string().swap(connection->request);
          connection->ws.async_accept(*connection->upgrade_request, [self, connection](beast::error_code done) {
            connection->upgrade_request.reset();
            self->upgraded(connection, done);
          });
        });
  }

  void upgraded(const std::shared_ptr<WebSocketServerConnection::State>& connection, beast::error_code ec) {
    connection->upgraded = !ec;
    connection->upgrade_watch.cancel();
    if (ec) {
      if (handlers.on_handshake_error) {
        const std::string why = !connection->end_reason.empty() ? connection->end_reason
                                : connection->upgrade_late      ? std::string("handshake timed out")
                                                                : ec.message();
        handlers.on_handshake_error(connection->peer, why);
      }
      connection->cut();
      return;
    }
    // A fresh grace for its first message.
    connection->protect_for(connection->grace);
    // The closing handshake has its limit; an authenticated peer may stay idle for any time.
    connection->ws.set_option(
        websocket::stream_base::timeout{connection->close_limit, websocket::stream_base::none(), false});
    if (handlers.on_connection) handlers.on_connection(std::make_shared<WebSocketServerConnection>(connection));
  }
};

WebSocketServer::WebSocketServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

WebSocketServer::~WebSocketServer() {
  stop();
  // A dropped server lets its thread finish first, so no handler of ours runs on after its owner
  // (or the process) has gone.
  auto& thread = state_->thread;
  if (!thread.joinable()) return;
  if (!state_->hub->io.get_executor().running_in_this_thread() &&
      state_->hub->ended_future.wait_for(kIoThreadEndWait) == std::future_status::ready) {
    thread.join();
  } else {
    thread.detach();
  }
}

std::expected<std::unique_ptr<WebSocketServer>, std::string> WebSocketServer::bind(std::string_view ip,
                                                                                   std::uint16_t port) {
  auto state = std::make_shared<State>();
  const std::string where = std::string(ip) + ":" + std::to_string(port);
  beast::error_code ec;
  const auto address = asio::ip::make_address(std::string(ip), ec);
  if (ec) return std::unexpected("failed to bind " + where + ": " + ec.message());
  const tcp::endpoint endpoint(address, port);
  tcp::acceptor acceptor(state->hub->io);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("failed to bind " + where + ": " + ec.message());
  const auto local = acceptor.local_endpoint(ec);
  if (ec) return std::unexpected("failed to get local addr: " + ec.message());
  state->local_address = address_text(local);
  state->port = local.port();
  state->acceptor.emplace(std::move(acceptor));
  return std::make_unique<WebSocketServer>(std::move(state));
}

WsPlaces WebSocketServer::places() const {
  std::lock_guard lock(state_->book->mutex);
  return {state_->book->strangers(), state_->book->known()};
}

bool WebSocketServer::wait_for_places(const std::function<bool(const WsPlaces&)>& done,
                                      std::chrono::milliseconds timeout) const {
  auto& book = *state_->book;
  std::unique_lock lock(book.mutex);
  return book.changed.wait_for(lock, timeout, [&] { return done({book.strangers(), book.known()}); });
}

const std::string& WebSocketServer::local_address() const { return state_->local_address; }
std::uint16_t WebSocketServer::port() const { return state_->port; }

void WebSocketServer::serve(WsServerHandlers handlers, WsServerLimits limits, std::optional<WsForwarding> forwarding) {
  std::lock_guard lock(state_->stop_mutex);
  if (state_->serving || state_->stopped) return;
  state_->serving = true;
  state_->handlers = std::move(handlers);
  state_->limits = limits;
  state_->forwarding = std::move(forwarding);
  state_->backoff.emplace(state_->hub->io);
  state_->work.emplace(state_->hub->io.get_executor());
  state_->accept_next();
  state_->thread = std::thread([hub = state_->hub] {
    hub->io.run();
    // The thread's OpenSSL state (its error queue) goes now, not at a thread exit that may come
    // after the library's own clean-up at process exit.
    OPENSSL_thread_stop();
    hub->ended.set_value();
  });
}

void WebSocketServer::stop() {
  std::lock_guard lock(state_->stop_mutex);
  if (state_->stopped) return;
  state_->stopped = true;
  state_->stopping = true;
  auto shut = [state = state_] {
    beast::error_code ignored;
    if (state->acceptor) state->acceptor->close(ignored);
    if (state->backoff) state->backoff->cancel();
    state->work.reset();
  };
  if (!state_->serving || state_->hub->io.get_executor().running_in_this_thread()) {
    shut();
    return;
  }
  // The acceptor belongs to the I/O thread; the port is free once this returns.
  std::promise<void> done;
  asio::post(state_->hub->io, [&] {
    shut();
    done.set_value();
  });
  done.get_future().wait();
}

void WebSocketServer::shutdown(std::chrono::milliseconds grace) {
  stop();
  auto& thread = state_->thread;
  if (!thread.joinable()) return;
  std::vector<std::shared_ptr<WebSocketServerConnection::State>> open;
  {
    std::lock_guard lock(state_->book->mutex);
    state_->book->each([&](auto held) { open.push_back(std::move(held)); });
  }
  for (const auto& connection : open) connection->begin_close();
  open.clear();
  // The I/O thread cannot wait for itself; its owner's drop lets it go.
  if (state_->hub->io.get_executor().running_in_this_thread()) return;
  // A peer that does not answer the close, or an owner that keeps a connection, is cut.
  if (state_->hub->ended_future.wait_for(grace) != std::future_status::ready) state_->hub->io.stop();
  thread.join();
}

}  // namespace kestrune::net
