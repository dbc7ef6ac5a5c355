/*
 * Carries requests and answers as CBOR messages over one WebSocket, with a thread of its own for
 * the network. Callers use the transport from outside; it hands work to the link by posting to the
 * io_context, so the link's queue and flags are touched on that one thread and need no lock.
 * Connecting blocks the caller on a promise that the link fulfils once. After that, a read handler
 * sorts incoming messages into answers and notifications, and events run on the network thread.
 * Closing ends the socket first, then the thread.
 */
#include "db/surreal/websocket_transport.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/error.hpp>

#include <deque>
#include <future>
#include <thread>

#include "db/surreal/cbor.h"
#include "db/surreal/masked_address.h"
#include "net/websocket_address.h"
#include "net/websocket_stream.h"

namespace kestrune::db::surreal {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;

// Allowance for one stage of closing: the WebSocket close exchange, and later the wait for the
// thread to end.
constexpr auto kCloseGrace = std::chrono::seconds(2);

// Reads the engine's error map; a code or message that is missing or of another type keeps its
// default, 0 or "unknown error".
Error server_error(const Value& body) {
  Error error{Error::Kind::Server, 0, "unknown error"};
  if (const Value* code = body.member("code"); code && code->is<std::int64_t>()) error.code = *code->get_if<std::int64_t>();
  if (const Value* message = body.member("message"); message && message->is<std::string>()) {
    error.message = *message->get_if<std::string>();
  }
  return error;
}

class LinkBase {
 public:
  virtual ~LinkBase() = default;
  virtual void start(std::promise<std::optional<Error>> connected, Deadline deadline) = 0;
  virtual void write(std::vector<std::uint8_t> message) = 0;
  virtual void close(std::shared_ptr<std::promise<void>> closed) = 0;
  virtual void abort() = 0;
  // Atomic because send() reads it on the caller's thread while the network thread sets it.
  std::atomic<bool> broken = false;
};

// Handlers hold a shared_ptr to the link, so it outlives the operations still pending on it even
// when the transport has let go.
class Link final : public LinkBase, public std::enable_shared_from_this<Link> {
 public:
  Link(asio::io_context& io, WebSocketAddress address, TransportEvents events, ssl::context* tls)
      : io_(io), ws_(io, tls), address_(std::move(address)), events_(std::move(events)) {}

  void start(std::promise<std::optional<Error>> connected, Deadline deadline) override {
    // Set before the post, so the network thread sees both when open() runs.
    connected_ = std::move(connected);
    deadline_ = deadline;
    asio::post(io_, [self = this->shared_from_this()] { self->open(); });
  }

  void write(std::vector<std::uint8_t> message) override {
    asio::post(io_, [self = this->shared_from_this(), message = std::move(message)]() mutable {
      if (self->closing_ || self->broken) return;
      self->outbox_.push_back(std::move(message));
      // A size of 1 means that no write was in flight; otherwise the running write's handler goes
      // on to this message. This keeps one write at a time, in the order posted.
      if (self->outbox_.size() == 1) self->write_next();
    });
  }

  // `closed` is shared, so the handler can still fulfil it after the caller has stopped waiting.
  void close(std::shared_ptr<std::promise<void>> closed) override {
    asio::post(io_, [self = this->shared_from_this(), closed] {
      // Set first, so that the read or write errors which the closing itself causes are not
      // reported through on_lost.
      self->closing_ = true;
      if (!self->open_) {
        self->ws_.cut();
        closed->set_value();
        return;
      }
      self->ws_.expires_after(kCloseGrace);
      self->ws_.close(1000, "", [self, closed](const beast::error_code&) {
        self->ws_.cut();
        closed->set_value();
      });
    });
  }

  // Drops the socket without a close exchange, for a connect that ran out of time or a close that
  // took too long.
  void abort() override {
    asio::post(io_, [self = this->shared_from_this()] {
      self->closing_ = true;
      self->ws_.cut();
    });
  }

 private:
  void fail_connect(const std::string& what, const beast::error_code& error) {
    // A promise takes one value and throws on a second, so only the first outcome counts.
    if (connect_reported_) return;
    connect_reported_ = true;
    ws_.cut();
    const auto kind = error == beast::error::timeout ? Error::Kind::TimedOut : Error::Kind::Connection;
    connected_.set_value(Error{kind, 0, what + ": " + error.message()});
  }

  void open() {
    if (closing_) return;
    net::WsOpening opening{address_.host, address_.port, address_.target,
                           {{"Sec-WebSocket-Protocol", "cbor"}, {"User-Agent", "kestrune"}}, deadline_};
    ws_.open(std::move(opening), [self = this->shared_from_this()](const beast::error_code& error,
                                                                   const net::WsOpenFault& fault) {
      if (error) return self->failed_open(error, fault);
      self->opened();
    });
  }

  // Names the step that failed in the message; fail_connect tells a timeout from other errors by
  // the error code.
  void failed_open(const beast::error_code& error, const net::WsOpenFault& fault) {
    const std::string& host = address_.host;
    switch (fault.step) {
      case net::WsOpenStep::Resolve: return fail_connect("cannot resolve " + host, error);
      case net::WsOpenStep::Connect: return fail_connect("cannot connect to " + host + ":" + address_.port, error);
      case net::WsOpenStep::TlsSetUp: return fail_connect("TLS set-up failed", error);
      case net::WsOpenStep::TlsHandshake: return fail_connect("TLS handshake with " + host + " failed", error);
      case net::WsOpenStep::Handshake: return fail_connect("WebSocket handshake with " + host + " failed", error);
    }
  }

  void opened() {
    if (connect_reported_) return;
    // Beast's suggested limits for a client.
    ws_.limit_handshakes(std::chrono::seconds(30));
    ws_.read_message_max(0);
    open_ = true;
    connect_reported_ = true;
    // Releases the caller waiting in connect(). Reading starts after this on the same thread, so
    // the caller may already be sending by then.
    connected_.set_value(std::nullopt);
    ws_.read_all([self = this->shared_from_this()](const beast::error_code& error, bool, std::string_view data) {
      if (error) return self->lost("the connection to " + self->address_.host + " was lost: " + error.message());
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
      auto decoded = cbor::decode(std::span<const std::uint8_t>(bytes, data.size()));
      if (decoded) self->deliver(std::move(*decoded));
    });
  }

  void lost(const std::string& reason) {
    // A failed read and a failed write can both get here; the exchange lets the first one report.
    // It runs before the closing_ test, so `broken` is set even while closing.
    if (broken.exchange(true) || closing_) return;
    if (events_.on_lost) events_.on_lost(reason, false);
  }

  // An integer id marks an answer to a request. Without one, a message with a result is a
  // notification, and anything else is dropped. Both callbacks are optional.
  void deliver(Value message) {
    const Value* id = message.member("id");
    if (id && id->is<std::int64_t>()) {
      const auto number = static_cast<std::uint64_t>(*id->get_if<std::int64_t>());
      std::expected<Value, Error> answer;
      // An error takes precedence over a result, and an answer with neither counts as success with
      // NONE.
      if (const Value* error = message.member("error")) {
        answer = std::unexpected(server_error(*error));
      } else if (const Value* result = message.member("result")) {
        answer = *result;
      } else {
        answer = Value{};
      }
      if (events_.on_answer) events_.on_answer(number, std::move(answer));
    } else if (const Value* result = message.member("result")) {
      if (events_.on_notification) events_.on_notification(*result);
    }
  }

  void write_next() {
    // The message stays at the front until its write completes, since the write uses its memory;
    // appending to a deque leaves references to its elements valid.
    const auto& message = outbox_.front();
    ws_.write(false, message.data(), message.size(), [self = this->shared_from_this()](const beast::error_code& error) {
      if (error) return self->lost("sending to " + self->address_.host + " failed: " + error.message());
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->write_next();
    });
  }

  // A reference, so the transport's io_context must outlive the link.
  asio::io_context& io_;
  net::WebSocketStream ws_;
  WebSocketAddress address_;
  TransportEvents events_;
  std::promise<std::optional<Error>> connected_;
  Deadline deadline_;
  // These three flags are read and written on the network thread alone, hence plain bools.
  bool connect_reported_ = false;
  bool open_ = false;
  bool closing_ = false;
  std::deque<std::vector<std::uint8_t>> outbox_;
};

// Owns the network thread and the link. Calls come from other threads: close() joins the network
// thread, so it must not be called from an event.
class WebSocketTransport final : public Transport {
 public:
  // The work guard keeps io_.run() from returning while there is nothing to do, such as before the
  // first operation is posted.
  WebSocketTransport() : tls_context_(ssl::context::tls_client), work_(asio::make_work_guard(io_)) {
    tls_context_.set_default_verify_paths();
  }
  ~WebSocketTransport() override { close(); }

  std::expected<void, Error> connect(const WebSocketAddress& address, TransportEvents events, Deadline deadline) {
    link_ = std::make_shared<Link>(io_, address, std::move(events), address.tls ? &tls_context_ : nullptr);
    thread_ = std::thread([this] { io_.run(); });
    std::promise<std::optional<Error>> connected;
    auto outcome = connected.get_future();
    link_->start(std::move(connected), deadline);
    // The link gets the same deadline, but this wait bounds the caller's time even if the link
    // reports late. Without a deadline, the get() below waits until the link reports.
    if (deadline && outcome.wait_until(*deadline) != std::future_status::ready) {
      link_->abort();
      return std::unexpected(Error{Error::Kind::TimedOut, 0, "connecting to " + address.host + " timed out"});
    }
    if (auto error = outcome.get()) return std::unexpected(*error);
    return {};
  }

  // Success means queued, not sent: a later failure arrives through on_lost. The id parameter is
  // unused because the request map carries it.
  std::expected<void, Error> send(std::uint64_t, Object request) override {
    if (!link_ || closed_) return std::unexpected(Error{Error::Kind::Closed, 0, "the client is closed"});
    if (link_->broken) return std::unexpected(Error{Error::Kind::Connection, 0, "the connection is lost"});
    link_->write(cbor::encode(Value(std::move(request))));
    return {};
  }

  // Only the first call does the work; later ones return at once, as does a call before connect()
  // started the thread.
  void close() override {
    if (closed_.exchange(true) || !thread_.joinable()) return;
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    link_->close(closed);
    // One second more than the link's own limit, so the close exchange can time out by itself
    // before it is cut.
    if (done.wait_for(kCloseGrace + std::chrono::seconds(1)) != std::future_status::ready) link_->abort();
    // Lets run() return once the remaining handlers are done.
    work_.reset();
    // Every operation ends once the socket is closed; a name lookup still running is cut off.
    auto joined = std::async(std::launch::async, [this] { thread_.join(); });
    // std::thread has no timed join, so the join runs in a helper task. If it takes too long,
    // stop() makes run() return without its remaining work, and the wait then lasts until the
    // thread is gone.
    if (joined.wait_for(kCloseGrace) != std::future_status::ready) {
      io_.stop();
      joined.wait();
    }
    link_.reset();
  }

 private:
  // Declared first because work_ is built from it and the link refers to it.
  asio::io_context io_;
  ssl::context tls_context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::shared_ptr<LinkBase> link_;
  std::thread thread_;
  std::atomic<bool> closed_ = false;
};

}  // namespace

std::expected<WebSocketAddress, std::string> parse_websocket_address(std::string_view address) {
  auto parsed = net::parse_websocket_url(address);
  if (!parsed) {
    switch (parsed.error()) {
      case net::WebSocketAddressFault::NotWebSocket: return std::unexpected("not a WebSocket address: " + masked_address(address));
      case net::WebSocketAddressFault::BadIpv6: return std::unexpected("bad IPv6 address in " + masked_address(address));
      case net::WebSocketAddressFault::NoHost: return std::unexpected("no host in " + masked_address(address));
      case net::WebSocketAddressFault::BadPort: return std::unexpected("bad port in " + masked_address(address));
    }
  }
  WebSocketAddress out{parsed->tls, std::move(parsed->host), std::move(parsed->port), std::move(parsed->path)};
  while (out.target.ends_with("/")) out.target.pop_back();
  // With trailing slashes gone, "/" becomes "/rpc", "/db/" becomes "/db/rpc", and "/rpc/" is not
  // doubled.
  if (!out.target.ends_with("/rpc")) out.target += "/rpc";
  return out;
}

// Blocks until the link is connected or has failed. On failure the transport is destroyed on
// return, and its destructor closes the link and joins the thread.
std::expected<std::unique_ptr<Transport>, Error> open_websocket_transport(const WebSocketAddress& address,
                                                                          TransportEvents events, Deadline deadline) {
  auto transport = std::make_unique<WebSocketTransport>();
  if (auto connected = transport->connect(address, std::move(events), deadline); !connected) {
    return std::unexpected(connected.error());
  }
  return transport;
}

}  // namespace kestrune::db::surreal
