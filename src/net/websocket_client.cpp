#include "net/websocket_client.h"

#include "net/websocket_address.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace kestrune::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Screenshots arrive as single large text messages.
constexpr std::size_t kMaxMessage = 256 * 1024 * 1024;

}  // namespace

struct WebSocketClient::State {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  beast::flat_buffer inbox;
  bool reading = false;
  bool read_done = false;
  beast::error_code read_error;
  bool closed = false;

  // Runs the context until `done` or the time runs out; true when done.
  template <class Done>
  bool run_until(Done done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return false;
      io.restart();
      io.run_one_for(left);
    }
    return true;
  }
};

WebSocketClient::WebSocketClient(std::unique_ptr<State> state) : state_(std::move(state)) {}

WebSocketClient::~WebSocketClient() {
  // Released without a closing handshake, as the DevTools client wants.
  beast::error_code ignored;
  state_->ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
  state_->ws.next_layer().close(ignored);
  state_->io.restart();
  state_->io.poll();
}

std::expected<std::unique_ptr<WebSocketClient>, WsError> WebSocketClient::connect(std::string_view url,
                                                                                  std::chrono::milliseconds timeout) {
  auto address = parse_websocket_url(url);
  if (!address || address->tls) return std::unexpected(WsError{WsErrorKind::Connect, "not a ws:// address"});
  const std::string target = address->path.empty() ? "/" : address->path;
  auto state = std::make_unique<State>();
  bool done = false;
  beast::error_code failure;
  std::string step;
  tcp::resolver resolver(state->io);
  resolver.async_resolve(address->host, address->port, [&](beast::error_code error, tcp::resolver::results_type found) {
    if (error) {
      failure = error, step = "cannot resolve " + address->host, done = true;
      return;
    }
    asio::async_connect(state->ws.next_layer(), found, [&](beast::error_code error, const tcp::endpoint&) {
      if (error) {
        failure = error, step = "cannot connect to " + address->host + ":" + address->port, done = true;
        return;
      }
      state->ws.async_handshake(address->host + ":" + address->port, target, [&](beast::error_code error) {
        if (error) failure = error, step = "WebSocket handshake failed";
        done = true;
      });
    });
  });
  if (!state->run_until([&] { return done; }, timeout)) {
    return std::unexpected(WsError{WsErrorKind::Timeout, "connecting timed out"});
  }
  if (failure) return std::unexpected(WsError{WsErrorKind::Connect, step + ": " + failure.message()});
  state->ws.read_message_max(kMaxMessage);
  return std::unique_ptr<WebSocketClient>(new WebSocketClient(std::move(state)));
}

std::expected<void, WsError> WebSocketClient::send_text(std::string_view text, std::chrono::milliseconds timeout) {
  if (state_->closed) return std::unexpected(WsError{WsErrorKind::Closed, "the connection is closed"});
  bool done = false;
  beast::error_code failure;
  state_->ws.text(true);
  state_->ws.async_write(asio::buffer(text.data(), text.size()), [&](beast::error_code error, std::size_t) {
    failure = error;
    done = true;
  });
  if (!state_->run_until([&] { return done; }, timeout)) {
    // A write cannot be left half done: the connection is no longer usable.
    state_->closed = true;
    beast::error_code ignored;
    state_->ws.next_layer().close(ignored);
    return std::unexpected(WsError{WsErrorKind::Timeout, "sending timed out"});
  }
  if (failure) {
    state_->closed = true;
    return std::unexpected(WsError{WsErrorKind::Failed, failure.message()});
  }
  return {};
}

std::expected<WsMessage, WsError> WebSocketClient::receive(std::chrono::milliseconds timeout) {
  if (state_->closed) return std::unexpected(WsError{WsErrorKind::Closed, "the connection is closed"});
  if (!state_->reading) {
    state_->reading = true;
    state_->read_done = false;
    state_->ws.async_read(state_->inbox, [state = state_.get()](beast::error_code error, std::size_t) {
      state->read_error = error;
      state->read_done = true;
    });
  }
  if (!state_->run_until([&] { return state_->read_done; }, timeout)) {
    return std::unexpected(WsError{WsErrorKind::Timeout, "no message in time"});
  }
  state_->reading = false;
  if (state_->read_error) {
    state_->closed = true;
    if (state_->read_error == websocket::error::closed || state_->read_error == asio::error::eof) {
      return std::unexpected(WsError{WsErrorKind::Closed, "the connection was closed"});
    }
    return std::unexpected(WsError{WsErrorKind::Failed, state_->read_error.message()});
  }
  WsMessage message{state_->ws.got_text(), beast::buffers_to_string(state_->inbox.data())};
  state_->inbox.consume(state_->inbox.size());
  return message;
}

}  // namespace kestrune::net
