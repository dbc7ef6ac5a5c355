#include "net/websocket_server.h"

#include <sys/socket.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace kestrune::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string address_text(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  const std::string ip = address.to_string();
  return (address.is_v6() ? "[" + ip + "]" : ip) + ":" + std::to_string(endpoint.port());
}

}  // namespace

struct WebSocketServerConnection::State : std::enable_shared_from_this<State> {
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  std::optional<websocket::stream<tcp::socket>> ws;
  std::string peer;
  beast::flat_buffer buffer;
  std::function<void(WsServerEvent)> on_event;
  std::mutex send_mutex;
  std::atomic<bool> closing{false};

  // Runs the io thread while the connection's owner holds it (the work guard goes in its
  // destructor) and until the last operation ends; the thread holds the state alive.
  void run() {
    std::thread([self = shared_from_this()] {
      self->io.run();
    }).detach();
  }

  void read_next() {
    ws->async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        WsServerEvent end;
        if (ec == websocket::error::closed) {
          end.kind = WsServerEvent::Kind::Closed;
        } else if (ec == asio::error::eof || ec == asio::error::connection_reset || self->closing) {
          end.kind = WsServerEvent::Kind::Ended;
        } else {
          end.kind = WsServerEvent::Kind::Failed;
        }
        end.error = ec.message();
        if (self->on_event) self->on_event(std::move(end));
        self->on_event = nullptr;
        beast::error_code ignored;
        self->ws->next_layer().close(ignored);
        return;
      }
      WsServerEvent event;
      event.message.text = self->ws->got_text();
      event.message.data = beast::buffers_to_string(self->buffer.data());
      self->buffer.consume(self->buffer.size());
      if (self->on_event) self->on_event(std::move(event));
      self->read_next();
    });
  }
};

WebSocketServerConnection::WebSocketServerConnection(std::shared_ptr<State> state) : state_(std::move(state)) {}

WebSocketServerConnection::~WebSocketServerConnection() {
  close();
  asio::post(state_->io, [state = state_] { state->work.reset(); });
}

const std::string& WebSocketServerConnection::peer() const { return state_->peer; }

void WebSocketServerConnection::start(std::function<void(WsServerEvent)> on_event) {
  asio::post(state_->io, [state = state_, on_event = std::move(on_event)]() mutable {
    state->on_event = std::move(on_event);
    state->read_next();
  });
}

std::expected<void, std::string> WebSocketServerConnection::send_text(std::string_view text,
                                                                      std::chrono::milliseconds timeout) {
  std::lock_guard lock(state_->send_mutex);
  auto done = std::make_shared<std::promise<std::string>>();
  auto result = done->get_future();
  asio::post(state_->io, [state = state_, data = std::make_shared<std::string>(text), done] {
    if (state->closing) {
      done->set_value("connection closed");
      return;
    }
    state->ws->text(true);
    state->ws->async_write(asio::buffer(*data), [data, done](beast::error_code ec, std::size_t) {
      done->set_value(ec ? ec.message() : std::string());
    });
  });
  if (result.wait_for(timeout) != std::future_status::ready) {
    // A half-written frame leaves nothing usable.
    close();
    return std::unexpected(std::string("send timed out"));
  }
  if (auto error = result.get(); !error.empty()) return std::unexpected(error);
  return {};
}

void WebSocketServerConnection::close() {
  if (state_->closing.exchange(true)) return;
  // A closing handshake, so that what was sent before reaches the peer ahead of the end; the
  // stream's time limit cuts a peer that never answers it.
  asio::post(state_->io, [state = state_] {
    if (!state->ws->is_open()) return;
    state->ws->async_close(websocket::close_code::normal, [state](beast::error_code) {
      beast::error_code ignored;
      state->ws->next_layer().shutdown(tcp::socket::shutdown_both, ignored);
      state->ws->next_layer().close(ignored);
    });
  });
}

struct WebSocketServer::State {
  asio::io_context io;
  std::optional<tcp::acceptor> acceptor;
  std::string local_address;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread thread;
};

WebSocketServer::WebSocketServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

WebSocketServer::~WebSocketServer() { stop(); }

std::expected<std::unique_ptr<WebSocketServer>, std::string> WebSocketServer::bind(std::string_view ip,
                                                                                   std::uint16_t port) {
  auto state = std::make_shared<State>();
  const std::string where = std::string(ip) + ":" + std::to_string(port);
  beast::error_code ec;
  const auto address = asio::ip::make_address(std::string(ip), ec);
  if (ec) return std::unexpected("failed to bind " + where + ": " + ec.message());
  const tcp::endpoint endpoint(address, port);
  tcp::acceptor acceptor(state->io);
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

const std::string& WebSocketServer::local_address() const { return state_->local_address; }
std::uint16_t WebSocketServer::port() const { return state_->port; }

void WebSocketServer::serve(WsServerHandlers handlers) {
  state_->thread = std::thread([state = state_, handlers = std::move(handlers)] {
    while (!state->stopping) {
      auto connection = std::make_shared<WebSocketServerConnection::State>();
      beast::error_code ec;
      tcp::endpoint peer;
      tcp::socket socket = state->acceptor->accept(connection->io, peer, ec);
      if (state->stopping) break;
      if (ec) {
        if (handlers.on_accept_error) handlers.on_accept_error(ec.message());
        continue;
      }
      connection->peer = address_text(peer);
      std::thread([connection, socket = std::move(socket), handlers]() mutable {
        connection->ws.emplace(std::move(socket));
        // An authenticated peer may stay idle for any time.
        connection->ws->set_option(websocket::stream_base::timeout{std::chrono::seconds(5), websocket::stream_base::none(), false});
        beast::error_code handshake;
        connection->ws->accept(handshake);
        if (handshake) {
          if (handlers.on_handshake_error) handlers.on_handshake_error(connection->peer, handshake.message());
          return;
        }
        connection->run();
        if (handlers.on_connection) handlers.on_connection(std::make_shared<WebSocketServerConnection>(connection));
      }).detach();
    }
  });
}

void WebSocketServer::stop() {
  if (state_->stopping.exchange(true)) {
    if (state_->thread.joinable()) state_->thread.join();
    return;
  }
  // A blocked accept wakes when the listening socket is shut down.
  if (state_->acceptor && state_->acceptor->is_open()) ::shutdown(state_->acceptor->native_handle(), SHUT_RDWR);
  if (state_->thread.joinable()) state_->thread.join();
  beast::error_code ignored;
  if (state_->acceptor) state_->acceptor->close(ignored);
}

}  // namespace kestrune::net
