#pragma once
// Our SurrealDB client: RPC requests with ids, any number in flight at once, over the engine
// host (addresses "mem://" and "rocksdb:<folder>") or WebSocket ("ws://", "wss://").
//
// Values always travel as bound variables or RPC parameters, never inside statement text.
// The client remembers what it selected, signed in with and set with `let`; when the engine
// host is restarted after a crash it sets all of that up again before any other request.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/surreal/error.h"
#include "db/surreal/transport.h"
#include "db/surreal/value.h"

namespace kestrune::db::surreal {

struct CallOptions {
  // How long to wait for the answer; none waits as long as it takes.
  std::optional<std::chrono::milliseconds> timeout;
};

// One statement's outcome in a query answer.
struct StatementResult {
  bool ok = true;
  Value result;        // the rows or value when ok
  std::string error;   // the engine's message when not ok
};
using QueryResponse = std::vector<StatementResult>;

// Sign-in at root level (user and pass only), namespace level (with ns), database level
// (with ns and db), or through a record access method (with ns, db and access).
struct Credentials {
  std::optional<std::string> ns;
  std::optional<std::string> db;
  std::optional<std::string> access;
  std::string user;
  std::string pass;
};

class Client : public std::enable_shared_from_this<Client> {
 public:
  // Opens a client for `address`; the time-out bounds starting the engine host or the network
  // connection with its handshakes.
  static std::expected<std::shared_ptr<Client>, Error> connect(std::string_view address,
                                                               std::optional<std::chrono::milliseconds> timeout = {});

  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // One RPC request and its answer.
  std::expected<Value, Error> call(std::string_view method, Array params, CallOptions options = {});

  std::expected<void, Error> use(std::optional<std::string> ns, std::optional<std::string> db, CallOptions options = {});
  // Returns the token the server issues (empty when it gives none).
  std::expected<std::string, Error> signin(const Credentials& credentials, CallOptions options = {});
  std::expected<void, Error> authenticate(const std::string& token, CallOptions options = {});
  std::expected<void, Error> invalidate(CallOptions options = {});
  std::expected<QueryResponse, Error> query(std::string_view text, Object variables = {}, CallOptions options = {});
  std::expected<void, Error> let(const std::string& name, Value value, CallOptions options = {});
  std::expected<void, Error> unset(const std::string& name, CallOptions options = {});
  std::expected<Value, Error> select(Value what, CallOptions options = {});
  std::expected<Value, Error> create(Value what, std::optional<Value> data = {}, CallOptions options = {});
  std::expected<Value, Error> update(Value what, std::optional<Value> data = {}, CallOptions options = {});
  std::expected<Value, Error> upsert(Value what, std::optional<Value> data = {}, CallOptions options = {});
  // The RPC method "delete".
  std::expected<Value, Error> remove(Value what, CallOptions options = {});
  std::expected<Value, Error> relate(Value from, Value relation, Value to, std::optional<Value> data = {},
                                     CallOptions options = {});
  std::expected<Value, Error> insert(Value table, Value data, CallOptions options = {});
  std::expected<std::string, Error> version(CallOptions options = {});
  std::expected<void, Error> ping(CallOptions options = {});

  // A step run after a restarted engine host's session is set up again, before any other
  // request goes through: an in-memory store comes back empty and needs its schema again. The
  // step's own requests go straight through; its failure leaves the client gone for good.
  void on_restarted(std::function<std::expected<void, std::string>(Client&)> step);

  // Receives live-query messages, on the transport's thread.
  void on_notification(std::function<void(const Value&)> handler);

  // Ends the connection; requests in flight fail with a Closed error. Safe to call twice.
  void close();
  bool closed() const;

  // True while requests can reach the store: not closed, and the link up and set up. While an
  // engine host is down and being restarted, requests fail at once.
  bool connected() const;
  // Waits until the link is down (or closed, or gone); false when the time passed first.
  bool wait_until_down(std::chrono::milliseconds timeout) const;
  // Waits until the link has been lost and set up again `restarts` times in all and is up.
  bool wait_until_restarted(std::uint64_t restarts, std::chrono::milliseconds timeout) const;

 private:
  struct Waiter {
    std::promise<std::expected<Value, Error>> promise;
  };
  // What a restarted engine host must be told again.
  struct SessionState {
    std::optional<std::string> ns;
    std::optional<std::string> db;
    std::optional<std::string> token;
    Object variables;
  };

  Client() = default;
  TransportEvents events();
  std::expected<Value, Error> send_and_wait(std::string_view method, Array params, CallOptions options, bool replaying);
  void answer(std::uint64_t id, std::expected<Value, Error> result);
  void fail_all(const Error& error);
  void lost(const std::string& reason, bool restarting);
  // Sets up the session again on the link numbered `link`.
  void replay(std::uint64_t link);

  std::unique_ptr<Transport> transport_;
  mutable std::mutex mutex_;
  mutable std::condition_variable ready_changed_;
  bool ready_ = true;  // false while a restarted host is being set up again
  bool closed_ = false;
  std::optional<std::string> dead_;  // why the link is gone for good
  std::optional<std::string> down_;  // why the link is lost until the restart comes
  std::uint64_t link_ = 0;           // counts losses of the link
  std::uint64_t restarts_ = 0;       // counts links set up again
  std::uint64_t next_id_ = 0;
  std::unordered_map<std::uint64_t, std::shared_ptr<Waiter>> pending_;
  SessionState session_;
  std::function<void(const Value&)> notification_handler_;
  std::function<std::expected<void, std::string>(Client&)> restarted_step_;
};

}  // namespace kestrune::db::surreal
