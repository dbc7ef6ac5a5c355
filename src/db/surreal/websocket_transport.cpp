#include "db/surreal/websocket_transport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <future>
#include <thread>

#include "db/surreal/cbor.h"
#include "db/surreal/masked_address.h"
#include "net/websocket_address.h"

namespace kestrune::db::surreal {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

constexpr auto kCloseGrace = std::chrono::seconds(2);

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
  std::atomic<bool> broken = false;
};

template <class Stream>
class Link final : public LinkBase, public std::enable_shared_from_this<Link<Stream>> {
 public:
  template <class... StreamArgs>
  Link(asio::io_context& io, WebSocketAddress address, TransportEvents events, StreamArgs&&... stream_args)
      : io_(io), resolver_(io), ws_(std::forward<StreamArgs>(stream_args)...), address_(std::move(address)),
        events_(std::move(events)) {}

  void start(std::promise<std::optional<Error>> connected, Deadline deadline) override {
    connected_ = std::move(connected);
    deadline_ = deadline;
    asio::post(io_, [self = this->shared_from_this()] { self->resolve(); });
  }

  void write(std::vector<std::uint8_t> message) override {
    asio::post(io_, [self = this->shared_from_this(), message = std::move(message)]() mutable {
      if (self->closing_ || self->broken) return;
      self->outbox_.push_back(std::move(message));
      if (self->outbox_.size() == 1) self->write_next();
    });
  }

  void close(std::shared_ptr<std::promise<void>> closed) override {
    asio::post(io_, [self = this->shared_from_this(), closed] {
      self->closing_ = true;
      if (!self->open_) {
        self->abort_now();
        closed->set_value();
        return;
      }
      beast::get_lowest_layer(self->ws_).expires_after(kCloseGrace);
      self->ws_.async_close(websocket::close_code::normal, [self, closed](beast::error_code) {
        self->abort_now();
        closed->set_value();
      });
    });
  }

  void abort() override {
    asio::post(io_, [self = this->shared_from_this()] {
      self->closing_ = true;
      self->abort_now();
    });
  }

 private:
  void abort_now() {
    resolver_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

  void fail_connect(const std::string& what, const beast::error_code& error) {
    if (connect_reported_) return;
    connect_reported_ = true;
    abort_now();
    const auto kind = error == beast::error::timeout ? Error::Kind::TimedOut : Error::Kind::Connection;
    connected_.set_value(Error{kind, 0, what + ": " + error.message()});
  }

  void expire() {
    if (deadline_) {
      beast::get_lowest_layer(ws_).expires_at(*deadline_);
    } else {
      beast::get_lowest_layer(ws_).expires_never();
    }
  }

  void resolve() {
    if (closing_) return;
    resolver_.async_resolve(address_.host, address_.port,
                            [self = this->shared_from_this()](beast::error_code error, tcp::resolver::results_type found) {
                              if (error) return self->fail_connect("cannot resolve " + self->address_.host, error);
                              self->connect(found);
                            });
  }

  void connect(const tcp::resolver::results_type& found) {
    expire();
    beast::get_lowest_layer(ws_).async_connect(
        found, [self = this->shared_from_this()](beast::error_code error, const tcp::endpoint&) {
          if (error) {
            return self->fail_connect("cannot connect to " + self->address_.host + ":" + self->address_.port, error);
          }
          self->secure();
        });
  }

  void secure() {
    if constexpr (std::is_same_v<Stream, websocket::stream<beast::ssl_stream<beast::tcp_stream>>>) {
      auto& tls = ws_.next_layer();
      if (!SSL_set_tlsext_host_name(tls.native_handle(), address_.host.c_str())) {
        return fail_connect("TLS set-up failed", beast::error_code(static_cast<int>(::ERR_get_error()),
                                                                    asio::error::get_ssl_category()));
      }
      tls.set_verify_mode(ssl::verify_peer);
      tls.set_verify_callback(ssl::host_name_verification(address_.host));
      tls.async_handshake(ssl::stream_base::client, [self = this->shared_from_this()](beast::error_code error) {
        if (error) return self->fail_connect("TLS handshake with " + self->address_.host + " failed", error);
        self->upgrade();
      });
    } else {
      upgrade();
    }
  }

  void upgrade() {
    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(beast::http::field::sec_websocket_protocol, "cbor");
      request.set(beast::http::field::user_agent, "kestrune");
    }));
    const bool default_port = address_.port == (address_.tls ? "443" : "80");
    const std::string host_header =
        (address_.host.find(':') != std::string::npos ? "[" + address_.host + "]" : address_.host) +
        (default_port ? "" : ":" + address_.port);
    ws_.async_handshake(host_header, address_.target, [self = this->shared_from_this()](beast::error_code error) {
      if (error) return self->fail_connect("WebSocket handshake with " + self->address_.host + " failed", error);
      self->opened();
    });
  }

  void opened() {
    if (connect_reported_) return;
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
    ws_.set_option(timeouts);
    ws_.binary(true);
    ws_.read_message_max(0);
    open_ = true;
    connect_reported_ = true;
    connected_.set_value(std::nullopt);
    read_next();
  }

  void lost(const std::string& reason) {
    if (broken.exchange(true) || closing_) return;
    if (events_.on_lost) events_.on_lost(reason, false);
  }

  void read_next() {
    ws_.async_read(inbox_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->lost("the connection to " + self->address_.host + " was lost: " + error.message());
      auto data = self->inbox_.cdata();
      auto decoded = cbor::decode(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()));
      self->inbox_.consume(self->inbox_.size());
      if (decoded) self->deliver(std::move(*decoded));
      self->read_next();
    });
  }

  void deliver(Value message) {
    const Value* id = message.member("id");
    if (id && id->is<std::int64_t>()) {
      const auto number = static_cast<std::uint64_t>(*id->get_if<std::int64_t>());
      std::expected<Value, Error> answer;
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
    ws_.async_write(asio::buffer(outbox_.front()), [self = this->shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->lost("sending to " + self->address_.host + " failed: " + error.message());
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->write_next();
    });
  }

  asio::io_context& io_;
  tcp::resolver resolver_;
  Stream ws_;
  WebSocketAddress address_;
  TransportEvents events_;
  std::promise<std::optional<Error>> connected_;
  Deadline deadline_;
  bool connect_reported_ = false;
  bool open_ = false;
  bool closing_ = false;
  beast::flat_buffer inbox_;
  std::deque<std::vector<std::uint8_t>> outbox_;
};

class WebSocketTransport final : public Transport {
 public:
  WebSocketTransport() : tls_context_(ssl::context::tls_client), work_(asio::make_work_guard(io_)) {
    tls_context_.set_default_verify_paths();
  }
  ~WebSocketTransport() override { close(); }

  std::expected<void, Error> connect(const WebSocketAddress& address, TransportEvents events, Deadline deadline) {
    if (address.tls) {
      link_ = std::make_shared<Link<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>>(io_, address, std::move(events),
                                                                                                io_, tls_context_);
    } else {
      link_ = std::make_shared<Link<websocket::stream<beast::tcp_stream>>>(io_, address, std::move(events), io_);
    }
    thread_ = std::thread([this] { io_.run(); });
    std::promise<std::optional<Error>> connected;
    auto outcome = connected.get_future();
    link_->start(std::move(connected), deadline);
    if (deadline && outcome.wait_until(*deadline) != std::future_status::ready) {
      link_->abort();
      return std::unexpected(Error{Error::Kind::TimedOut, 0, "connecting to " + address.host + " timed out"});
    }
    if (auto error = outcome.get()) return std::unexpected(*error);
    return {};
  }

  std::expected<void, Error> send(std::uint64_t, Object request) override {
    if (!link_ || closed_) return std::unexpected(Error{Error::Kind::Closed, 0, "the client is closed"});
    if (link_->broken) return std::unexpected(Error{Error::Kind::Connection, 0, "the connection is lost"});
    link_->write(cbor::encode(Value(std::move(request))));
    return {};
  }

  void close() override {
    if (closed_.exchange(true) || !thread_.joinable()) return;
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    link_->close(closed);
    if (done.wait_for(kCloseGrace + std::chrono::seconds(1)) != std::future_status::ready) link_->abort();
    work_.reset();
    // Every operation ends once the socket is closed; a name lookup still running is cut off.
    auto joined = std::async(std::launch::async, [this] { thread_.join(); });
    if (joined.wait_for(kCloseGrace) != std::future_status::ready) {
      io_.stop();
      joined.wait();
    }
    link_.reset();
  }

 private:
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
  if (!out.target.ends_with("/rpc")) out.target += "/rpc";
  return out;
}

std::expected<std::unique_ptr<Transport>, Error> open_websocket_transport(const WebSocketAddress& address,
                                                                          TransportEvents events, Deadline deadline) {
  auto transport = std::make_unique<WebSocketTransport>();
  if (auto connected = transport->connect(address, std::move(events), deadline); !connected) {
    return std::unexpected(connected.error());
  }
  return transport;
}

}  // namespace kestrune::db::surreal
