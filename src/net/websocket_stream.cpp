#include "net/websocket_stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace kestrune::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

struct WebSocketStream::Impl {
  explicit Impl(asio::io_context& io) : resolver(io) {}
  virtual ~Impl() = default;
  virtual void open(WsOpening opening, Opened done) = 0;
  virtual void read_all(Arrived arrived) = 0;
  virtual void write(bool text, const void* data, std::size_t size, Done done) = 0;
  virtual void ping(const std::string& payload, Done done) = 0;
  virtual void close(int code, const std::string& reason, Done done) = 0;
  virtual int close_code() const = 0;
  virtual std::string close_reason() const = 0;
  virtual void limit_handshakes(std::chrono::steady_clock::duration limit) = 0;
  virtual void read_message_max(std::size_t bytes) = 0;
  virtual void fragment(std::size_t bytes) = 0;
  virtual void expires_after(std::chrono::steady_clock::duration limit) = 0;
  virtual void cut() = 0;

  tcp::resolver resolver;
};

namespace {

template <class Stream>
struct Typed final : WebSocketStream::Impl {
  using Done = WebSocketStream::Done;
  using Opened = WebSocketStream::Opened;
  using Arrived = WebSocketStream::Arrived;
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  template <class... Args>
  explicit Typed(asio::io_context& io, Args&&... args) : Impl(io), ws(io, std::forward<Args>(args)...) {}

  Stream ws;
  WsOpening opening;
  websocket::response_type answer;
  beast::flat_buffer inbox;

  void open(WsOpening request, Opened done) override {
    opening = std::move(request);
    resolver.async_resolve(opening.host, opening.port,
                           [this, done = std::move(done)](beast::error_code error, tcp::resolver::results_type found) {
                             if (error) return done(error, WsOpenFault{WsOpenStep::Resolve, 0, {}});
                             connect(found, std::move(done));
                           });
  }

  void connect(const tcp::resolver::results_type& found, Opened done) {
    if (opening.deadline) beast::get_lowest_layer(ws).expires_at(*opening.deadline);
    beast::get_lowest_layer(ws).async_connect(found, [this, done = std::move(done)](beast::error_code error,
                                                                                    const tcp::endpoint&) {
      if (error) return done(error, WsOpenFault{WsOpenStep::Connect, 0, {}});
      secure(std::move(done));
    });
  }

  void secure(Opened done) {
    if constexpr (kTls) {
      auto& tls = ws.next_layer();
      if (!SSL_set_tlsext_host_name(tls.native_handle(), opening.host.c_str())) {
        return done(beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()),
                    WsOpenFault{WsOpenStep::TlsSetUp, 0, {}});
      }
      tls.set_verify_mode(ssl::verify_peer);
      tls.set_verify_callback(ssl::host_name_verification(opening.host));
      tls.async_handshake(ssl::stream_base::client, [this, done = std::move(done)](beast::error_code error) {
        if (error) return done(error, WsOpenFault{WsOpenStep::TlsHandshake, 0, {}});
        upgrade(std::move(done));
      });
    } else {
      upgrade(std::move(done));
    }
  }

  void upgrade(Opened done) {
    ws.set_option(websocket::stream_base::decorator([headers = opening.headers](websocket::request_type& request) {
      for (const auto& [name, value] : headers) request.insert(name, value);
    }));
    const bool default_port = opening.port == (kTls ? "443" : "80");
    const std::string host =
        (opening.host.find(':') != std::string::npos ? "[" + opening.host + "]" : opening.host) +
        (default_port ? "" : ":" + opening.port);
    ws.async_handshake(answer, host, opening.target, [this, done = std::move(done)](beast::error_code error) {
      if (error) {
        const int status = static_cast<int>(answer.result_int());
        return done(error, WsOpenFault{WsOpenStep::Handshake, status, std::string(answer.reason())});
      }
      beast::get_lowest_layer(ws).expires_never();
      done(error, WsOpenFault{});
    });
  }

  void read_all(Arrived arrived) override {
    ws.async_read(inbox, [this, arrived = std::move(arrived)](beast::error_code error, std::size_t) mutable {
      if (error) return arrived(error, false, {});
      const auto data = inbox.cdata();
      arrived(error, ws.got_text(), std::string_view(static_cast<const char*>(data.data()), data.size()));
      // Consumed before the next read, which may grow (and move) the buffer at once.
      inbox.consume(inbox.size());
      read_all(std::move(arrived));
    });
  }

  void write(bool text, const void* data, std::size_t size, Done done) override {
    ws.text(text);
    ws.async_write(asio::buffer(data, size),
                   [done = std::move(done)](beast::error_code error, std::size_t) { done(error); });
  }

  void ping(const std::string& payload, Done done) override {
    ws.async_ping(websocket::ping_data(payload.c_str()),
                  [done = std::move(done)](beast::error_code error) { done(error); });
  }

  void close(int code, const std::string& reason, Done done) override {
    ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason.c_str()),
                   [done = std::move(done)](beast::error_code error) { done(error); });
  }

  int close_code() const override { return static_cast<int>(ws.reason().code); }
  std::string close_reason() const override { return std::string(ws.reason().reason.c_str()); }

  void limit_handshakes(std::chrono::steady_clock::duration limit) override {
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = limit;
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    ws.set_option(limits);
  }

  void read_message_max(std::size_t bytes) override { ws.read_message_max(bytes); }

  void fragment(std::size_t bytes) override {
    if (bytes > 0) {
      ws.auto_fragment(true);
      ws.write_buffer_bytes(std::max<std::size_t>(bytes, 8));
    } else {
      ws.auto_fragment(false);
    }
  }

  void expires_after(std::chrono::steady_clock::duration limit) override {
    beast::get_lowest_layer(ws).expires_after(limit);
  }

  void cut() override {
    resolver.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).close();
  }
};

}  // namespace

WebSocketStream::WebSocketStream(asio::io_context& io, ssl::context* tls) {
  if (tls) impl_ = std::make_unique<Typed<TlsStream>>(io, *tls);
  else impl_ = std::make_unique<Typed<PlainStream>>(io);
}

WebSocketStream::~WebSocketStream() = default;

void WebSocketStream::open(WsOpening opening, Opened done) { impl_->open(std::move(opening), std::move(done)); }
void WebSocketStream::read_all(Arrived arrived) { impl_->read_all(std::move(arrived)); }
void WebSocketStream::write(bool text, const void* data, std::size_t size, Done done) {
  impl_->write(text, data, size, std::move(done));
}
void WebSocketStream::ping(const std::string& payload, Done done) { impl_->ping(payload, std::move(done)); }
void WebSocketStream::close(int code, const std::string& reason, Done done) {
  impl_->close(code, reason, std::move(done));
}
int WebSocketStream::close_code() const { return impl_->close_code(); }
std::string WebSocketStream::close_reason() const { return impl_->close_reason(); }
void WebSocketStream::limit_handshakes(std::chrono::steady_clock::duration limit) { impl_->limit_handshakes(limit); }
void WebSocketStream::read_message_max(std::size_t bytes) { impl_->read_message_max(bytes); }
void WebSocketStream::fragment(std::size_t bytes) { impl_->fragment(bytes); }
void WebSocketStream::expires_after(std::chrono::steady_clock::duration limit) { impl_->expires_after(limit); }
void WebSocketStream::cut() { impl_->cut(); }

}  // namespace kestrune::net
