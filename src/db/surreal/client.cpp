/*
 * Sends requests over a WebSocket or engine host transport and matches the answers to their
 * callers. send_and_wait() registers a waiter under a new id and blocks on its future; answer(),
 * called through the transport's events, completes it, and a lost link or close() fails all that
 * are pending. Successful session calls are remembered in session_, and after a host restart
 * replay() repeats them while ordinary requests wait. mutex_ guards the shared state and is
 * released before promises are completed or handlers run.
 */
#include "db/surreal/client.h"

#include "base/logger.h"
#include "db/surreal/engine_host.h"
#include "db/surreal/masked_address.h"
#include "db/surreal/websocket_transport.h"
#include "runtime/task_pool.h"

namespace kestrune::db::surreal {
namespace {

// Time allowed for setting up a restarted engine host's session again.
constexpr auto kReplayTimeout = std::chrono::seconds(30);

// The client whose restarted session this thread is setting up: its requests skip the wait for
// the set-up to end.
thread_local const Client* t_replaying = nullptr;

bool is_host_store(std::string_view address) {
  for (std::string_view scheme : {"mem:", "rocksdb:", "surrealkv:", "surrealkv+versioned:"}) {
    if (address.starts_with(scheme)) return true;
  }
  return false;
}

// Takes the answer apart: the rows move into the response, they are not copied.
std::expected<QueryResponse, Error> query_response(Value answer) {
  auto* statements = answer.get_if<Array>();
  if (!statements) return std::unexpected(Error{Error::Kind::Protocol, 0, "the query answer is not a list of results"});
  QueryResponse response;
  response.reserve(statements->size());
  for (Value& statement : *statements) {
    StatementResult entry;
    const Value* status = statement.member("status");
    auto* object = statement.get_if<Object>();
    // The default iterator is only a placeholder; the test of `object` on the next line keeps it
    // from being compared.
    auto found = object ? object->find("result") : Object::iterator{};
    Value* result = object && found != object->end() ? &found->second : nullptr;
    // Only the text "ERR" marks a failure; a statement without a status counts as successful.
    entry.ok = !(status && status->is<std::string>() && *status->get_if<std::string>() == "ERR");
    if (entry.ok) {
      if (result) entry.result = std::move(*result);
    } else if (result && result->is<std::string>()) {
      entry.error = *result->get_if<std::string>();
    } else {
      entry.error = "the statement failed";
    }
    response.push_back(std::move(entry));
  }
  return response;
}

// Without data the parameter is left out altogether, not sent as null.
Array with_data(Value what, std::optional<Value> data) {
  Array params{std::move(what)};
  if (data) params.push_back(std::move(*data));
  return params;
}

}  // namespace

std::expected<std::shared_ptr<Client>, Error> Client::connect(std::string_view address,
                                                              std::optional<std::chrono::milliseconds> timeout) {
  Deadline deadline;
  // One deadline covers both opening the transport and attaching the session.
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  std::shared_ptr<Client> client(new Client());
  if (address.starts_with("ws://") || address.starts_with("wss://")) {
    auto parsed = parse_websocket_address(address);
    if (!parsed) return std::unexpected(Error{Error::Kind::Connection, 0, parsed.error()});
    auto transport = open_websocket_transport(*parsed, client->events(), deadline);
    if (!transport) return std::unexpected(transport.error());
    client->transport_ = std::move(*transport);
  } else if (is_host_store(address)) {
    auto transport = open_host_transport(std::string(address), client->events(), deadline);
    if (!transport) return std::unexpected(transport.error());
    client->transport_ = std::move(*transport);
  } else {
    return std::unexpected(Error{Error::Kind::Connection, 0,
                                 "unsupported database address \"" + masked_address(address) +
                                     "\": use ws://, wss://, mem:// or rocksdb:"});
  }
  if (client->transport_->uses_sessions()) {
    CallOptions options;
    if (deadline) {
      // If opening used up all the time, the remainder is zero or negative; with 3 ms overrun, -3
      // is raised to a timeout of 1 ms.
      options.timeout = std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                   *deadline - std::chrono::steady_clock::now()));
    }
    // A transport with sessions needs its session attached before the client is handed to the
    // caller.
    if (auto attached = client->call("attach", {}, options); !attached) {
      client->close();
      return std::unexpected(attached.error());
    }
  }
  return client;
}

Client::~Client() { close(); }

// The callbacks hold a plain `this`, so none may run once the client is destroyed. The destructor
// closes the transport first for that reason.
TransportEvents Client::events() {
  TransportEvents events;
  events.on_answer = [this](std::uint64_t id, std::expected<Value, Error> result) { answer(id, std::move(result)); };
  events.on_notification = [this](Value message) {
    std::function<void(const Value&)> handler;
    {
      std::lock_guard lock(mutex_);
      // The handler is copied and called after the lock is released, so it may call methods of
      // this client that take the lock.
      handler = notification_handler_;
    }
    if (handler) handler(message);
  };
  events.on_lost = [this](const std::string& reason, bool restarting) { lost(reason, restarting); };
  events.on_restarted = [this] {
    std::uint64_t link;
    {
      std::lock_guard lock(mutex_);
      down_.reset();
      // With down_ cleared and ready_ false, new requests wait for the replay instead of failing
      // at once.
      ready_ = false;
      // Remembers which link this replay is for; another loss changes link_ and makes its outcome
      // void.
      link = link_;
    }
    ready_changed_.notify_all();
    // The transport's thread must keep reading answers, so the set-up runs elsewhere.
    runtime::spawn([weak = weak_from_this(), link] {
      // The weak pointer lets the client be destroyed before the task runs; the replay is then
      // skipped.
      if (auto client = weak.lock()) client->replay(link);
    }, "database session replay");
  };
  return events;
}

std::expected<Value, Error> Client::send_and_wait(std::string_view method, Array params, CallOptions options,
                                                  bool replaying) {
  // Also covers calls made by the restarted step, which come through the public methods and do not
  // set the flag.
  replaying = replaying || t_replaying == this;
  Deadline deadline;
  if (options.timeout) deadline = std::chrono::steady_clock::now() + *options.timeout;
  const Error timed_out{Error::Kind::TimedOut, 0, "the request \"" + std::string(method) + "\" timed out"};
  std::uint64_t id;
  std::future<std::expected<Value, Error>> answer;
  {
    std::unique_lock lock(mutex_);
    // A loss or a close ends the wait as well, so that a request fails with the reason instead of
    // waiting for a set-up that may not come.
    auto settled = [this] { return ready_ || closed_ || dead_ || down_; };
    if (!replaying) {
      if (deadline) {
        if (!ready_changed_.wait_until(lock, *deadline, settled)) return std::unexpected(timed_out);
      } else {
        ready_changed_.wait(lock, settled);
      }
    }
    if (closed_) return std::unexpected(Error{Error::Kind::Closed, 0, "the client is closed"});
    if (dead_) return std::unexpected(Error{Error::Kind::Connection, 0, *dead_});
    if (down_) return std::unexpected(Error{Error::Kind::Connection, 0, *down_ + "; it is being restarted"});
    id = ++next_id_;
    auto waiter = std::make_shared<Waiter>();
    answer = waiter->promise.get_future();
    // The waiter has to be registered before the request is sent, or a quick answer would find no
    // entry and be dropped.
    pending_.emplace(id, std::move(waiter));
  }
  Object request{{"id", static_cast<std::int64_t>(id)}, {"method", std::string(method)}, {"params", std::move(params)}};
  if (auto sent = transport_->send(id, std::move(request)); !sent) {
    std::lock_guard lock(mutex_);
    // Nothing will answer a request that was not sent, so its entry is taken out here.
    pending_.erase(id);
    return std::unexpected(sent.error());
  }
  if (deadline && answer.wait_until(*deadline) != std::future_status::ready) {
    std::lock_guard lock(mutex_);
    // An answer that comes after this finds no entry, and answer() ignores it.
    pending_.erase(id);
    return std::unexpected(timed_out);
  }
  // This may also be an error set by fail_all(). Without a deadline it blocks until one of the two
  // completes the promise.
  return answer.get();
}

std::expected<Value, Error> Client::call(std::string_view method, Array params, CallOptions options) {
  return send_and_wait(method, std::move(params), options, false);
}

void Client::answer(std::uint64_t id, std::expected<Value, Error> result) {
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(id);
    if (found == pending_.end()) return;
    // Whoever takes the entry out under the lock completes the promise. This keeps answer() and
    // fail_all() from both setting it, which would throw.
    waiter = std::move(found->second);
    pending_.erase(found);
  }
  waiter->promise.set_value(std::move(result));
}

void Client::fail_all(const Error& error) {
  std::unordered_map<std::uint64_t, std::shared_ptr<Waiter>> failed;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties pending_ in one step, so the promises can be completed without holding the
    // lock.
    failed.swap(pending_);
  }
  for (auto& [id, waiter] : failed) waiter->promise.set_value(std::unexpected(error));
}

void Client::lost(const std::string& reason, bool restarting) {
  {
    std::lock_guard lock(mutex_);
    // Any replay still running belongs to the old link now and will see the changed number.
    ++link_;
    if (restarting) {
      // A loss with a restart is temporary: requests fail only until on_restarted clears down_.
      // Without a restart, dead_ is set and stays.
      down_ = reason;
    } else {
      ready_ = true;
      dead_ = reason;
    }
  }
  ready_changed_.notify_all();
  // Runs after the block above because fail_all() takes the lock itself.
  fail_all(Error{Error::Kind::Connection, 0, reason});
}

// Sets a restarted session up again in a fixed order: attach, authenticate, use, variables, then
// the registered step. Once a request fails the rest are skipped, since `step` keeps the first
// error.
void Client::replay(std::uint64_t link) {
  SessionState state;
  {
    std::lock_guard lock(mutex_);
    // Works on a copy, because the requests below take the lock and must not find it held.
    state = session_;
  }
  const CallOptions options{std::chrono::duration_cast<std::chrono::milliseconds>(kReplayTimeout)};
  std::expected<Value, Error> step = Value{};
  if (transport_->uses_sessions()) step = send_and_wait("attach", {}, options, true);
  if (step && state.token) step = send_and_wait("authenticate", {*state.token}, options, true);
  if (step && (state.ns || state.db)) {
    // A part that was never selected is sent as null.
    step = send_and_wait("use", {state.ns ? Value(*state.ns) : Value(Null{}), state.db ? Value(*state.db) : Value(Null{})},
                         options, true);
  }
  for (const auto& [name, value] : state.variables) {
    if (!step) break;
    step = send_and_wait("let", {name, value}, options, true);
  }
  std::function<std::expected<void, std::string>(Client&)> restarted_step;
  {
    std::lock_guard lock(mutex_);
    restarted_step = restarted_step_;
  }
  if (step && restarted_step) {
    // Without this mark the step's own calls would wait for ready_, which is set only further
    // down, after the step has returned.
    t_replaying = this;
    auto done = restarted_step(*this);
    t_replaying = nullptr;
    if (!done) step = std::unexpected(Error{Error::Kind::Connection, 0, done.error()});
  }
  std::string failure;
  {
    std::lock_guard lock(mutex_);
    // Lost again meanwhile: the next restart sets the session up again.
    if (link != link_) return;
    // Releases the waiting requests in both cases; after a failure they find dead_ set and return
    // its message.
    ready_ = true;
    if (step) {
      // Counts completed set-ups only, so wait_until_restarted() does not return for a host that
      // is up but has no session yet.
      ++restarts_;
    } else {
      failure = "the session could not be set up again after the engine host restarted: " + step.error().message;
      dead_ = failure;
    }
  }
  ready_changed_.notify_all();
  if (!failure.empty()) base::logger_for("kestrune_lib::db::surreal")->error("[engine-host] {}", failure);
}

void Client::on_restarted(std::function<std::expected<void, std::string>(Client&)> step) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier step. It runs after later restarts, not now.
  restarted_step_ = std::move(step);
}

bool Client::connected() const {
  std::lock_guard lock(mutex_);
  return ready_ && !closed_ && !dead_ && !down_;
}

bool Client::wait_until_down(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // A closed client counts as down too. The result is false when the time runs out first.
  return ready_changed_.wait_for(lock, timeout, [this] { return closed_ || dead_ || down_; });
}

bool Client::wait_until_restarted(std::uint64_t restarts, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // `restarts` is a running total, not a number of further restarts: after two of them, passing 3
  // waits for the next.
  return ready_changed_.wait_for(lock, timeout, [&] { return restarts_ >= restarts && ready_ && !down_; });
}

std::expected<void, Error> Client::use(std::optional<std::string> ns, std::optional<std::string> db, CallOptions options) {
  auto result = call("use", {ns ? Value(*ns) : Value(Null{}), db ? Value(*db) : Value(Null{})}, options);
  if (!result) return std::unexpected(result.error());
  std::lock_guard lock(mutex_);
  // Recorded only after the engine accepted the call, so a replay repeats no rejected selection. A
  // part not given keeps its recorded value.
  if (ns) session_.ns = std::move(ns);
  if (db) session_.db = std::move(db);
  return {};
}

std::expected<std::string, Error> Client::signin(const Credentials& credentials, CallOptions options) {
  Object params{{"user", credentials.user}, {"pass", credentials.pass}};
  if (credentials.ns) params.emplace("ns", *credentials.ns);
  if (credentials.db) params.emplace("db", *credentials.db);
  if (credentials.access) params.emplace("ac", *credentials.access);
  auto result = call("signin", {std::move(params)}, options);
  if (!result) return std::unexpected(result.error());
  std::string token;
  // The token comes either as plain text or as the "token" member of an object; for any other
  // answer an empty string is returned.
  if (const auto* text = result->get_if<std::string>()) {
    token = *text;
  } else if (const Value* issued = result->member("token"); issued && issued->is<std::string>()) {
    token = *issued->get_if<std::string>();
  }
  std::lock_guard lock(mutex_);
  // A replay signs in again with this token, not with the credentials. An empty one is not
  // recorded and leaves an earlier token in place.
  if (!token.empty()) session_.token = token;
  return token;
}

std::expected<void, Error> Client::authenticate(const std::string& token, CallOptions options) {
  auto result = call("authenticate", {token}, options);
  if (!result) return std::unexpected(result.error());
  std::lock_guard lock(mutex_);
  session_.token = token;
  return {};
}

std::expected<void, Error> Client::invalidate(CallOptions options) {
  auto result = call("invalidate", {}, options);
  if (!result) return std::unexpected(result.error());
  std::lock_guard lock(mutex_);
  // Only the token is forgotten; the selection and the variables are still replayed.
  session_.token.reset();
  return {};
}

std::expected<QueryResponse, Error> Client::query(std::string_view text, Object variables, CallOptions options) {
  auto result = call("query", {std::string(text), std::move(variables)}, options);
  if (!result) return std::unexpected(result.error());
  // A successful return means the call was answered. Single statements can still have failed, so
  // the caller has to look at each entry's `ok`.
  return query_response(std::move(*result));
}

std::expected<void, Error> Client::let(const std::string& name, Value value, CallOptions options) {
  // The request gets a copy of the value, because the original is moved into session_ afterwards.
  auto result = call("let", {name, value}, options);
  if (!result) return std::unexpected(result.error());
  std::lock_guard lock(mutex_);
  session_.variables.insert_or_assign(name, std::move(value));
  return {};
}

std::expected<void, Error> Client::unset(const std::string& name, CallOptions options) {
  auto result = call("unset", {name}, options);
  if (!result) return std::unexpected(result.error());
  std::lock_guard lock(mutex_);
  // Keeps a later replay from defining the variable again.
  session_.variables.erase(name);
  return {};
}

std::expected<Value, Error> Client::select(Value what, CallOptions options) {
  return call("select", {std::move(what)}, options);
}

std::expected<Value, Error> Client::create(Value what, std::optional<Value> data, CallOptions options) {
  return call("create", with_data(std::move(what), std::move(data)), options);
}

std::expected<Value, Error> Client::update(Value what, std::optional<Value> data, CallOptions options) {
  return call("update", with_data(std::move(what), std::move(data)), options);
}

std::expected<Value, Error> Client::upsert(Value what, std::optional<Value> data, CallOptions options) {
  return call("upsert", with_data(std::move(what), std::move(data)), options);
}

std::expected<Value, Error> Client::remove(Value what, CallOptions options) {
  // The method is called "delete" on the wire, a reserved word in C++.
  return call("delete", {std::move(what)}, options);
}

std::expected<Value, Error> Client::relate(Value from, Value relation, Value to, std::optional<Value> data,
                                           CallOptions options) {
  // The order is fixed by position: source, relation, target, then the optional data.
  Array params{std::move(from), std::move(relation), std::move(to)};
  if (data) params.push_back(std::move(*data));
  return call("relate", std::move(params), options);
}

std::expected<Value, Error> Client::insert(Value table, Value data, CallOptions options) {
  return call("insert", {std::move(table), std::move(data)}, options);
}

std::expected<std::string, Error> Client::version(CallOptions options) {
  auto result = call("version", {}, options);
  if (!result) return std::unexpected(result.error());
  if (const auto* text = result->get_if<std::string>()) return *text;
  return std::unexpected(Error{Error::Kind::Protocol, 0, "the version answer is not text"});
}

std::expected<void, Error> Client::ping(CallOptions options) {
  auto result = call("ping", {}, options);
  if (!result) return std::unexpected(result.error());
  return {};
}

void Client::on_notification(std::function<void(const Value&)> handler) {
  std::lock_guard lock(mutex_);
  // Later notifications use the new handler, but a call already under way goes on with its own
  // copy of the old one.
  notification_handler_ = std::move(handler);
}

void Client::close() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // Set before the waiters are woken, so that requests waiting for a set-up see it and return
    // the closed error. It also makes a second close() return at once.
    closed_ = true;
  }
  ready_changed_.notify_all();
  // The transport is missing when connect() failed before one was opened.
  if (transport_) transport_->close();
  // Comes last, to release callers still waiting for an answer.
  fail_all(Error{Error::Kind::Closed, 0, "the client is closed"});
}

bool Client::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace kestrune::db::surreal
