#include "net/websocket_client.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "net/header_rules.h"
#include "net/websocket_address.h"

namespace kestrune::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

enum OutKind { kText, kBinary, kPing, kClose };

struct Outgoing {
  int kind = kText;
  std::string data;
  int code = 0;
  std::shared_ptr<std::promise<beast::error_code>> done;
};

std::string address_fault_text(WebSocketAddressFault fault) {
  switch (fault) {
    case WebSocketAddressFault::NotWebSocket: return "not a ws:// or wss:// address";
    case WebSocketAddressFault::BadIpv6: return "bad IPv6 host in the address";
    case WebSocketAddressFault::NoHost: return "no host in the address";
    case WebSocketAddressFault::BadPort: return "bad port in the address";
  }
  return "bad address";
}

}  // namespace

// The connection as the I/O thread sees it; every member function runs on that thread.
struct LinkBase {
  virtual ~LinkBase() = default;
  virtual void start(const tcp::resolver::results_type& found) = 0;
  virtual void write(Outgoing out) = 0;
  virtual void cut() = 0;
};

struct WebSocketClient::State {
  asio::io_context io;
  ssl::context tls{ssl::context::tls_client};
  asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
  tcp::resolver resolver{io};
  std::unique_ptr<LinkBase> link;
  std::thread thread;

  WebSocketAddress address;
  WsOptions options;

  std::mutex mutex;
  std::condition_variable_any changed;
  bool connected = false;
  std::optional<WsError> connect_error;
  std::deque<WsMessage> inbox;
  const WsArrival* arrival = nullptr;  // the waiting receiver's, while it waits
  bool offering = false;               // the I/O thread is inside *arrival
  bool offer_awaited = false;          // a returning receiver waits for that offer to end
  std::optional<WsError> ended;  // how the reading side ended
  bool broken = false;           // a send failed or ran out of time
  bool closing = false;

  std::mutex send_mutex;  // one outgoing frame at a time from the callers' side

  void report_connect(std::optional<WsError> error) {
    std::lock_guard lock(mutex);
    if (connected || connect_error) return;
    if (error) connect_error = std::move(error);
    else connected = true;
    changed.notify_all();
  }
  void deliver(WsMessage message) {
    std::unique_lock lock(mutex);
    // Handled here, the message needs no wake-up of the receiver; with nothing queued the order holds.
    if (arrival && inbox.empty() && offer(lock, message)) return;
    inbox.push_back(std::move(message));
    changed.notify_all();
  }
  // True when the waiting receiver's arrival took the message. A throw leaves it to receive().
  bool offer(std::unique_lock<std::mutex>& lock, const WsMessage& message) {
    const WsArrival* take = arrival;
    offering = true;
    lock.unlock();
    bool taken = false;
    try {
      taken = (*take)(message);
    } catch (...) {
      taken = false;
    }
    lock.lock();
    offering = false;
    if (offer_awaited) changed.notify_all();
    return taken;
  }
  void end(WsError error) {
    std::lock_guard lock(mutex);
    if (!ended) ended = std::move(error);
    changed.notify_all();
  }
  // Cuts the socket on the I/O thread and waits for that thread to finish.
  void shut_down() {
    if (!thread.joinable()) return;
    asio::post(io, [this] {
      resolver.cancel();
      if (link) link->cut();
    });
    work.reset();
    auto joined = std::async(std::launch::async, [this] { thread.join(); });
    if (joined.wait_for(options.close_timeout + std::chrono::seconds(1)) != std::future_status::ready) {
      io.stop();
      joined.wait();
    }
  }
};

namespace {

using State = WebSocketClient::State;

template <class Stream>
struct Link final : LinkBase {
  template <class... Args>
  Link(State& owner, Args&&... args) : state(owner), ws(std::forward<Args>(args)...) {}

  State& state;
  Stream ws;
  beast::flat_buffer inbox;
  std::deque<Outgoing> outbox;
  bool writing = false;
  bool cut_done = false;
  websocket::response_type answer;

  static constexpr bool kTls = std::is_same_v<Stream, websocket::stream<beast::ssl_stream<beast::tcp_stream>>>;

  void fail_connect(std::string step, beast::error_code error, int status = 0) {
    WsError failure{WsErrorKind::Connect, step + ": " + error.message(), status};
    state.report_connect(std::move(failure));
  }

  void start(const tcp::resolver::results_type& found) override {
    beast::get_lowest_layer(ws).async_connect(found, [this](beast::error_code error, const tcp::endpoint&) {
      if (error) return fail_connect("cannot connect to " + state.address.host + ":" + state.address.port, error);
      secure();
    });
  }

  void secure() {
    if constexpr (kTls) {
      auto& tls = ws.next_layer();
      if (!SSL_set_tlsext_host_name(tls.native_handle(), state.address.host.c_str())) {
        return fail_connect("TLS set-up failed",
                            beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
      }
      tls.set_verify_mode(ssl::verify_peer);
      tls.set_verify_callback(ssl::host_name_verification(state.address.host));
      tls.async_handshake(ssl::stream_base::client, [this](beast::error_code error) {
        if (error) return fail_connect("TLS handshake with " + state.address.host + " failed", error);
        upgrade();
      });
    } else {
      upgrade();
    }
  }

  void upgrade() {
    ws.set_option(websocket::stream_base::decorator([headers = state.options.headers](websocket::request_type& request) {
      for (const auto& [name, value] : headers) request.insert(name, value);
    }));
    const bool default_port = state.address.port == (state.address.tls ? "443" : "80");
    const std::string host = (state.address.host.find(':') != std::string::npos ? "[" + state.address.host + "]"
                                                                                 : state.address.host) +
                             (default_port ? "" : ":" + state.address.port);
    ws.async_handshake(answer, host, state.address.path, [this](beast::error_code error) {
      if (error) {
        const int status = answer.result_int();
        if (status != 0 && status != 101) {
          std::string reason(answer.reason());
          WsError refused{WsErrorKind::Connect,
                          "WebSocket handshake with " + state.address.host + " refused: HTTP " +
                              std::to_string(status) + (reason.empty() ? "" : " " + reason),
                          status};
          return state.report_connect(std::move(refused));
        }
        return fail_connect("WebSocket handshake with " + state.address.host + " failed", error);
      }
      opened();
    });
  }

  void opened() {
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = state.options.close_timeout;
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    ws.set_option(limits);
    ws.read_message_max(state.options.max_message);
    if (state.options.fragment_size > 0) {
      ws.auto_fragment(true);
      ws.write_buffer_bytes(std::max<std::size_t>(state.options.fragment_size, 8));
    } else {
      ws.auto_fragment(false);
    }
    state.report_connect(std::nullopt);
    read();
  }

  void read() {
    ws.async_read(inbox, [this](beast::error_code error, std::size_t) {
      if (error) {
        if (error == websocket::error::closed) {
          const auto& why = ws.reason();
          WsError closed{WsErrorKind::Closed, "the connection was closed"};
          closed.close_code = static_cast<int>(why.code);
          closed.close_reason = std::string(why.reason.c_str());
          return state.end(std::move(closed));
        }
        if (error == asio::error::eof || error == beast::error::timeout || error == asio::error::operation_aborted ||
            error == asio::error::connection_reset || error == ssl::error::stream_truncated) {
          if (cut_done || error == asio::error::operation_aborted)
            return state.end(WsError{WsErrorKind::Ended, "the connection was dropped"});
          return state.end(WsError{WsErrorKind::Ended, "the stream ended without a close frame"});
        }
        return state.end(WsError{WsErrorKind::Failed, error.message()});
      }
      state.deliver(WsMessage{ws.got_text(), beast::buffers_to_string(inbox.data())});
      inbox.consume(inbox.size());
      read();
    });
  }

  void write(Outgoing out) override {
    outbox.push_back(std::move(out));
    if (!writing) write_next();
  }

  void write_next() {
    if (outbox.empty()) {
      writing = false;
      return;
    }
    writing = true;
    Outgoing& out = outbox.front();
    auto finish = [this](beast::error_code error, std::size_t = 0) {
      outbox.front().done->set_value(error);
      outbox.pop_front();
      {
        std::lock_guard lock(state.mutex);  // a close() waiting on the state sees the outcome
      }
      state.changed.notify_all();
      write_next();
    };
    if (cut_done) return finish(asio::error::operation_aborted);
    switch (out.kind) {
      case kPing: ws.async_ping(websocket::ping_data(out.data.c_str()), [finish](beast::error_code e) { finish(e); }); break;
      case kClose:
        ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(out.code), out.data.c_str()),
                       [finish](beast::error_code e) { finish(e); });
        break;
      default:
        ws.text(out.kind == kText);
        ws.async_write(asio::buffer(out.data.data(), out.data.size()), finish);
    }
  }

  void cut() override {
    if (cut_done) return;
    cut_done = true;
    beast::error_code ignored;
    auto& socket = beast::get_lowest_layer(ws).socket();
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }
};

// Waits on the state's condition until `done`, the deadline or the stop token; true when done.
template <class Done>
bool wait_for(State& state, std::unique_lock<std::mutex>& lock, Clock::time_point deadline, std::stop_token stop,
              Done done) {
  return state.changed.wait_until(lock, stop, deadline, done);
}

}  // namespace

WebSocketClient::WebSocketClient(std::shared_ptr<State> state) : state_(std::move(state)) {}

WebSocketClient::~WebSocketClient() { state_->shut_down(); }

std::expected<std::unique_ptr<WebSocketClient>, WsError> WebSocketClient::connect(std::string_view url,
                                                                                  std::chrono::milliseconds timeout) {
  WsOptions options;
  options.connect_timeout = timeout;
  return connect(url, std::move(options));
}

std::expected<std::unique_ptr<WebSocketClient>, WsError> WebSocketClient::connect(std::string_view url,
                                                                                  WsOptions options,
                                                                                  std::stop_token stop) {
  auto address = parse_websocket_url(url);
  if (!address) return std::unexpected(WsError{WsErrorKind::Connect, address_fault_text(address.error())});
  for (const auto& [name, value] : options.headers) {
    if (!is_token(name) || !is_header_value(value)) {
      return std::unexpected(WsError{WsErrorKind::Connect, "invalid handshake header " + std::string(is_token(name) ? name : "")});
    }
  }
  // Query parameters ride along with the path; the parser keeps only the path.
  std::string target = address->path.empty() ? "/" : address->path;
  if (const auto query = url.find('?'); query != std::string_view::npos) {
    target += std::string(url.substr(query, url.find('#', query) - query));
  }
  address->path = target;

  auto state = std::make_shared<State>();
  state->address = *address;
  state->options = std::move(options);
  if (address->tls) {
    state->tls.set_default_verify_paths();
    if (state->options.ca_file) {
      beast::error_code error;
      state->tls.load_verify_file(*state->options.ca_file, error);
      if (error) return std::unexpected(WsError{WsErrorKind::Connect, "cannot read the trust anchor: " + error.message()});
    }
    state->link = std::make_unique<Link<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>>(*state, state->io,
                                                                                                    state->tls);
  } else {
    state->link = std::make_unique<Link<websocket::stream<beast::tcp_stream>>>(*state, state->io);
  }
  State* raw = state.get();
  raw->resolver.async_resolve(raw->address.host, raw->address.port,
                              [raw](beast::error_code error, tcp::resolver::results_type found) {
                                if (error) {
                                  raw->report_connect(WsError{WsErrorKind::Connect,
                                                              "cannot resolve " + raw->address.host + ": " +
                                                                  error.message()});
                                  return;
                                }
                                raw->link->start(found);
                              });
  raw->thread = std::thread([raw] { raw->io.run(); });

  std::unique_lock lock(raw->mutex);
  const bool settled = wait_for(*raw, lock, Clock::now() + raw->options.connect_timeout, stop,
                                [raw] { return raw->connected || raw->connect_error.has_value(); });
  std::optional<WsError> failure;
  if (raw->connect_error) failure = raw->connect_error;
  else if (!settled && stop.stop_requested()) failure = WsError{WsErrorKind::Stopped, "connecting was stopped"};
  else if (!settled) failure = WsError{WsErrorKind::Timeout, "connecting timed out"};
  lock.unlock();
  if (failure) {
    raw->shut_down();
    return std::unexpected(std::move(*failure));
  }
  return std::unique_ptr<WebSocketClient>(new WebSocketClient(std::move(state)));
}

std::expected<void, WsError> WebSocketClient::write(int kind, std::string_view data,
                                                    std::chrono::milliseconds timeout) {
  std::lock_guard sending(state_->send_mutex);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->broken || state_->closing) return std::unexpected(WsError{WsErrorKind::Closed, "the connection is closed"});
  }
  auto done = std::make_shared<std::promise<beast::error_code>>();
  auto outcome = done->get_future();
  asio::post(state_->io, [state = state_.get(), out = Outgoing{kind, std::string(data), 0, done}]() mutable {
    state->link->write(std::move(out));
  });
  if (outcome.wait_for(timeout) != std::future_status::ready) {
    // A frame may be half written: the connection cannot carry another one.
    {
      std::lock_guard lock(state_->mutex);
      state_->broken = true;
    }
    asio::post(state_->io, [state = state_.get()] { state->link->cut(); });
    return std::unexpected(WsError{WsErrorKind::Timeout, "sending timed out"});
  }
  if (auto error = outcome.get()) {
    std::lock_guard lock(state_->mutex);
    state_->broken = true;
    return std::unexpected(WsError{WsErrorKind::Failed, error.message()});
  }
  return {};
}

std::expected<void, WsError> WebSocketClient::send_text(std::string_view text, std::chrono::milliseconds timeout) {
  return write(kText, text, timeout);
}

std::expected<void, WsError> WebSocketClient::send_binary(std::string_view bytes, std::chrono::milliseconds timeout) {
  return write(kBinary, bytes, timeout);
}

std::expected<void, WsError> WebSocketClient::ping(std::string_view payload, std::chrono::milliseconds timeout) {
  // A control frame carries at most 125 bytes.
  return write(kPing, payload.substr(0, 125), timeout);
}

std::expected<WsMessage, WsError> WebSocketClient::receive(std::chrono::milliseconds timeout, std::stop_token stop) {
  static const WsArrival none;
  return receive(timeout, std::move(stop), none);
}

std::expected<WsMessage, WsError> WebSocketClient::receive(std::chrono::milliseconds timeout, std::stop_token stop,
                                                           const WsArrival& arrival) {
  std::unique_lock lock(state_->mutex);
  if (arrival) state_->arrival = &arrival;
  const bool ready = wait_for(*state_, lock, Clock::now() + timeout, stop,
                              [this] { return !state_->inbox.empty() || state_->ended.has_value(); });
  state_->arrival = nullptr;
  if (state_->offering) {
    // The caller may destroy what its arrival uses as soon as this returns.
    state_->offer_awaited = true;
    state_->changed.wait(lock, [this] { return !state_->offering; });
    state_->offer_awaited = false;
  }
  if (!state_->inbox.empty()) {
    WsMessage message = std::move(state_->inbox.front());
    state_->inbox.pop_front();
    return message;
  }
  if (state_->ended) return std::unexpected(*state_->ended);
  if (!ready && stop.stop_requested()) return std::unexpected(WsError{WsErrorKind::Stopped, "reading was stopped"});
  return std::unexpected(WsError{WsErrorKind::Timeout, "no message in time"});
}

std::expected<void, WsError> WebSocketClient::close(int code, std::string_view reason) {
  std::lock_guard sending(state_->send_mutex);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closing) return {};
    state_->closing = true;
    if (state_->broken || state_->ended) {
      asio::post(state_->io, [state = state_.get()] { state->link->cut(); });
      return {};
    }
  }
  auto done = std::make_shared<std::promise<beast::error_code>>();
  auto outcome = done->get_future();
  // A close reason is at most 123 bytes.
  asio::post(state_->io, [state = state_.get(), out = Outgoing{kClose, std::string(reason.substr(0, 123)), code, done}]() mutable {
    state->link->write(std::move(out));
  });
  // The pending read ends with the peer's close frame (or the close operation itself reports it).
  std::unique_lock lock(state_->mutex);
  const auto deadline = Clock::now() + state_->options.close_timeout;
  const bool answered = state_->changed.wait_until(lock, deadline, [&] {
    return state_->ended.has_value() || outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  lock.unlock();
  asio::post(state_->io, [state = state_.get()] { state->link->cut(); });
  if (!answered) return std::unexpected(WsError{WsErrorKind::Timeout, "the peer did not answer the close in time"});
  return {};
}

}  // namespace kestrune::net
