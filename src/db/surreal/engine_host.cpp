/*
 * Shares one opened store among several client transports and pairs each reply from the host link
 * with the request that caused it. `open_host_transport` gets a host through `acquire`, wraps it
 * in a `HostTransport` and adds that as a session. Requests go down from the transport through
 * `EngineHost::send` to the link under a number of the host's own; replies come back by that
 * number and reach the session with the caller's id. The registry has its own mutex, while each
 * host guards its sessions and pending requests with `mutex_`, which stays locked during session
 * callbacks.
 */
#include "db/surreal/engine_host.h"

#include <algorithm>
#include <condition_variable>
#include <map>

#include "db/surreal/cbor.h"

namespace kestrune::db::surreal {
namespace {

// A missing member, or one of another type, leaves its default: a body with just a text `message`
// gives code 0 and that text.
Error server_error(const Value& body) {
  Error error{Error::Kind::Server, 0, "unknown error"};
  if (const Value* code = body.member("code"); code && code->is<std::int64_t>()) error.code = *code->get_if<std::int64_t>();
  if (const Value* message = body.member("message"); message && message->is<std::string>()) {
    error.message = *message->get_if<std::string>();
  }
  return error;
}

// File stores open in this process, so that a second client shares the running host.
struct Registry {
  struct Entry {
    std::weak_ptr<EngineHost> host;
    // Identifies the entry's host during its deletion, when `host` has already expired and can no
    // longer be compared.
    const EngineHost* raw;
    bool opening = false;  // a caller is opening it; the others wait for its outcome
  };
  std::mutex mutex;
  std::condition_variable released;
  std::map<std::string, Entry> hosts;
};

// Never destroyed: a host released by another static at exit (the process-wide database slot)
// still unregisters itself here.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

bool shares_store(const std::string& store_url) { return !store_url.starts_with("mem:"); }

}  // namespace

EngineHost::EngineHost(std::string store_url) : store_url_(std::move(store_url)) {}

std::expected<std::shared_ptr<EngineHost>, Error> EngineHost::acquire(const std::string& store_url, Deadline deadline) {
  auto create = [&]() -> std::expected<std::shared_ptr<EngineHost>, Error> {
    // The deleter copies what it needs, destroys the host and then unregisters it. That order
    // matters: the destructor closes the store, so callers woken by `released` find the files
    // free.
    std::shared_ptr<EngineHost> host(new EngineHost(store_url), [](EngineHost* raw) {
      const std::string url = raw->store_url_;
      const bool registered = raw->registered_;
      delete raw;
      // A host whose start failed is not registered yet; its "opening" entry is left for `acquire`
      // to erase.
      if (!registered) return;
      auto& shared = registry();
      std::lock_guard lock(shared.mutex);
      auto found = shared.hosts.find(url);
      if (found != shared.hosts.end() && found->second.raw == raw) shared.hosts.erase(found);
      shared.released.notify_all();
    });
    if (auto started = host->start(deadline); !started) return std::unexpected(started.error());
    return host;
  };
  if (!shares_store(store_url)) return create();

  auto& shared = registry();
  std::unique_lock lock(shared.mutex);
  for (;;) {
    auto found = shared.hosts.find(store_url);
    if (found == shared.hosts.end()) break;
    // A host that is down is being restarted; a second one would fight it for the store's lock.
    if (!found->second.opening) {
      // `lock` gives null once the last user has let go, even though the entry stays until the
      // deleter has finished.
      if (auto live = found->second.host.lock()) return live;
    }
    // Another caller is opening it, or the last user let go and the host is shutting down: its
    // store is free once it is gone.
    shared.released.wait(lock);
  }
  // Other stores open meanwhile: an open takes a while, and a pair of stores opens side by side.
  shared.hosts[store_url] = Registry::Entry{{}, nullptr, true};
  lock.unlock();
  auto host = create();
  lock.lock();
  if (host) {
    // Entry and flag are set under one lock, before the host is handed out, so the deleter always
    // finds them in agreement.
    shared.hosts[store_url] = Registry::Entry{*host, host->get(), false};
    (*host)->registered_ = true;
  } else {
    // With the entry gone, one of the woken waiters becomes the opener and tries for itself.
    shared.hosts.erase(store_url);
  }
  shared.released.notify_all();
  return host;
}

std::expected<void, Error> EngineHost::start(Deadline deadline) {
  // On failure `store_` stays empty, which tells the destructor there is nothing to close.
  auto opened = HostLink::instance().open(store_url_, this, deadline);
  if (!opened) return std::unexpected(opened.error());
  store_ = *opened;
  return {};
}

EngineHost::~EngineHost() {
  // Waits until the host has let go of the store's files, so that it can be opened again.
  if (store_) HostLink::instance().close(*store_);
}

void EngineHost::add(Session* session) {
  std::lock_guard lock(mutex_);
  sessions_.push_back(session);
}

void EngineHost::remove(Session* session) {
  std::lock_guard lock(mutex_);
  std::erase(sessions_, session);
  // A reply that arrives later finds no entry and is dropped in `answer`.
  std::erase_if(pending_, [session](const auto& entry) { return entry.second.session == session; });
}

std::expected<void, Error> EngineHost::send(Session* session, std::uint64_t id, std::span<const std::uint8_t> payload) {
  std::uint32_t number;
  {
    std::lock_guard lock(mutex_);
    if (down_) return std::unexpected(Error{Error::Kind::Connection, 0, "the engine host for " + store_url_ + " is not running"});
    // Zero and numbers still awaiting a reply are skipped. After 4294967295 the counter wraps to
    // 0, which is passed over, and 1 is next unless it is still pending.
    do {
      number = ++next_number_;
    } while (number == 0 || pending_.contains(number));
    // Entered before sending, because the reply can arrive on the reader thread before the link's
    // `send` returns.
    pending_.emplace(number, Pending{session, id});
  }
  if (auto sent = HostLink::instance().send(*store_, number, payload); !sent) {
    std::lock_guard lock(mutex_);
    pending_.erase(number);
    return sent;
  }
  return {};
}

void EngineHost::answer(std::uint32_t number, std::span<const std::uint8_t> payload) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(number);
    if (found == pending_.end()) return;  // its caller gave up or went away
    pending = found->second;
    pending_.erase(found);
  }
  std::expected<Value, Error> answer;
  auto decoded = cbor::decode(payload);
  if (!decoded) {
    answer = std::unexpected(Error{Error::Kind::Protocol, 0, decoded.error()});
  } else if (const auto* object = decoded->get_if<Object>(); object && object->size() == 1 && object->contains("error")) {
    answer = std::unexpected(server_error(object->begin()->second));
  } else {
    answer = std::move(*decoded);
  }
  std::lock_guard lock(mutex_);
  // The lock was released while decoding, so the session may have been removed since. Its pointer
  // is compared with the list before it is used.
  if (std::find(sessions_.begin(), sessions_.end(), pending.session) != sessions_.end()) {
    pending.session->deliver(pending.id, std::move(answer));
  }
}

// Messages that can't be decoded, or whose "session" is missing or matches no session here, are
// dropped.
void EngineHost::notification(std::span<const std::uint8_t> payload) {
  auto decoded = cbor::decode(payload);
  if (!decoded) return;
  const Value* session = decoded->member("session");
  const Uuid* id = session ? session->get_if<Uuid>() : nullptr;
  std::lock_guard lock(mutex_);
  for (Session* candidate : sessions_) {
    if (id && candidate->session_id() == *id) {
      // `id` points into `decoded`, so the loop must end once the message has been moved out.
      candidate->notify(std::move(*decoded));
      break;
    }
  }
}

void EngineHost::lost() {
  const std::string text = "the engine host for " + store_url_ + " stopped";
  std::lock_guard lock(mutex_);
  // Pending requests get no individual answers; their sessions learn of the loss through `lost`
  // below.
  pending_.clear();
  down_ = true;
  for (Session* session : sessions_) session->lost(text, true);
}

void EngineHost::restarted() {
  std::lock_guard lock(mutex_);
  // Cleared before the sessions are told, so that the requests they make to set themselves up are
  // not refused.
  down_ = false;
  for (Session* session : sessions_) session->restarted();
}

namespace {

class HostTransport final : public Transport, public EngineHost::Session {
 public:
  HostTransport(std::shared_ptr<EngineHost> host, TransportEvents events)
      : host_(std::move(host)), events_(std::move(events)), session_(Uuid::random_v4()) {}
  ~HostTransport() override { close(); }

  std::expected<void, Error> send(std::uint64_t id, Object request) override {
    std::shared_ptr<EngineHost> host;
    {
      std::lock_guard lock(mutex_);
      // The copy keeps the host alive through the send even if `close` runs meanwhile on another
      // thread.
      host = host_;
    }
    if (!host) return std::unexpected(Error{Error::Kind::Closed, 0, "the client is closed"});
    request.insert_or_assign("session", session_);
    const auto bytes = cbor::encode(Value(std::move(request)));
    return host->send(this, id, bytes);
  }

  void close() override {
    std::shared_ptr<EngineHost> host;
    {
      std::lock_guard lock(mutex_);
      // Emptying `host_` makes later sends fail with Closed and a second `close`, such as the
      // destructor's, do nothing.
      host = std::move(host_);
    }
    if (!host) return;
    // Ends the session on a shared store; the answer is not awaited.
    Object detach{{"id", std::int64_t{0}}, {"method", "detach"}, {"params", Array{}}, {"session", session_}};
    (void)host->send(this, 0, cbor::encode(Value(std::move(detach))));
    // Comes after the detach request, whose pending entry it also discards. Afterwards the host no
    // longer holds a pointer to this transport, which may then be destroyed.
    host->remove(this);
  }

  bool uses_sessions() const override { return true; }

  const Uuid& session_id() const override { return session_; }
  void deliver(std::uint64_t id, std::expected<Value, Error> answer) override {
    if (events_.on_answer) events_.on_answer(id, std::move(answer));
  }
  void notify(Value message) override {
    if (events_.on_notification) events_.on_notification(std::move(message));
  }
  void lost(const std::string& reason, bool restarting) override {
    if (events_.on_lost) events_.on_lost(reason, restarting);
  }
  void restarted() override {
    if (events_.on_restarted) events_.on_restarted();
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<EngineHost> host_;
  TransportEvents events_;
  // Stays the same across host restarts, so requests sent before and after one carry the same id.
  const Uuid session_;
};

}  // namespace

std::expected<std::unique_ptr<Transport>, Error> open_host_transport(const std::string& store_url,
                                                                     TransportEvents events, Deadline deadline) {
  auto host = EngineHost::acquire(store_url, deadline);
  if (!host) return std::unexpected(host.error());
  // Fully built before it is added, since events can arrive from the reader thread as soon as the
  // host knows it.
  auto transport = std::make_unique<HostTransport>(*host, std::move(events));
  (*host)->add(transport.get());
  return transport;
}

}  // namespace kestrune::db::surreal
