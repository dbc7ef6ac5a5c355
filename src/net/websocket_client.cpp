#include "net/websocket_client.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include "net/header_rules.h"
#include "net/websocket_address.h"
#include "net/websocket_stream.h"

namespace kestrune::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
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
  virtual void start() = 0;
  virtual void write(Outgoing out) = 0;
  virtual void cut() = 0;
};

struct WebSocketClient::State {
  asio::io_context io;
  ssl::context tls{ssl::context::tls_client};
  asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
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

struct Link final : LinkBase {
  Link(State& owner, ssl::context* tls) : state(owner), ws(owner.io, tls) {}

  State& state;
  WebSocketStream ws;
  std::deque<Outgoing> outbox;
  bool writing = false;
  bool cut_done = false;

  void start() override {
    WsOpening opening{state.address.host, state.address.port, state.address.path, state.options.headers, std::nullopt};
    ws.open(std::move(opening), [this](const beast::error_code& error, const WsOpenFault& fault) {
      if (error) return failed_open(error, fault);
      opened();
    });
  }

  void failed_open(const beast::error_code& error, const WsOpenFault& fault) {
    const std::string& host = state.address.host;
    switch (fault.step) {
      case WsOpenStep::Resolve:
        return state.report_connect(WsError{WsErrorKind::Connect, "cannot resolve " + host + ": " + error.message()});
      case WsOpenStep::Connect: return fail_connect("cannot connect to " + host + ":" + state.address.port, error);
      case WsOpenStep::TlsSetUp: return fail_connect("TLS set-up failed", error);
      case WsOpenStep::TlsHandshake: return fail_connect("TLS handshake with " + host + " failed", error);
      case WsOpenStep::Handshake:
        if (fault.status != 0 && fault.status != 101) {
          WsError refused{WsErrorKind::Connect,
                          "WebSocket handshake with " + host + " refused: HTTP " + std::to_string(fault.status) +
                              (fault.reason.empty() ? "" : " " + fault.reason),
                          fault.status};
          return state.report_connect(std::move(refused));
        }
        return fail_connect("WebSocket handshake with " + host + " failed", error);
    }
  }

  void fail_connect(std::string step, const beast::error_code& error) {
    state.report_connect(WsError{WsErrorKind::Connect, step + ": " + error.message()});
  }

  void opened() {
    ws.limit_handshakes(state.options.close_timeout);
    ws.read_message_max(state.options.max_message);
    ws.fragment(state.options.fragment_size);
    state.report_connect(std::nullopt);
    ws.read_all([this](const beast::error_code& error, bool text, std::string_view data) {
      if (!error) return state.deliver(WsMessage{text, std::string(data)});
      if (error == websocket::error::closed) {
        WsError closed{WsErrorKind::Closed, "the connection was closed"};
        closed.close_code = ws.close_code();
        closed.close_reason = ws.close_reason();
        return state.end(std::move(closed));
      }
      if (error == asio::error::eof || error == beast::error::timeout || error == asio::error::operation_aborted ||
          error == asio::error::connection_reset || error == ssl::error::stream_truncated) {
        if (cut_done || error == asio::error::operation_aborted)
          return state.end(WsError{WsErrorKind::Ended, "the connection was dropped"});
        return state.end(WsError{WsErrorKind::Ended, "the stream ended without a close frame"});
      }
      state.end(WsError{WsErrorKind::Failed, error.message()});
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
    auto finish = [this](const beast::error_code& error) {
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
      case kPing: ws.ping(out.data, finish); break;
      case kClose: ws.close(out.code, out.data, finish); break;
      default: ws.write(out.kind == kText, out.data.data(), out.data.size(), finish);
    }
  }

  void cut() override {
    if (cut_done) return;
    cut_done = true;
    ws.cut();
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
  }
  state->link = std::make_unique<Link>(*state, address->tls ? &state->tls : nullptr);
  State* raw = state.get();
  raw->link->start();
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
