#include "db/surreal/engine_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>

#include "base/logger.h"
#include "db/surreal/cbor.h"

namespace kestrune::db::surreal {
namespace {

// Frame kinds shared with engine-host/frames.mjs.
enum FrameKind : std::uint8_t { kRequest = 1, kAnswer = 2, kNotification = 3, kReady = 4, kOpenFailed = 5 };
constexpr std::size_t kHeader = 9;
constexpr std::size_t kStderrKept = 4096;
constexpr auto kGrace = std::chrono::seconds(5);
// A host that ran this long before it died is restarted at once; one that keeps dying sooner,
// or cannot be started, is tried again after a pause that doubles up to a ceiling.
constexpr auto kSteadyRun = std::chrono::seconds(60);
constexpr auto kFirstPause = std::chrono::milliseconds(250);
constexpr auto kLongestPause = std::chrono::seconds(30);

std::shared_ptr<spdlog::logger> host_log() { return base::logger_for("kestrune_lib::db::surreal"); }

struct Frame {
  std::uint8_t kind;
  std::uint32_t number;
  std::span<const std::uint8_t> payload;
};

std::uint32_t read_u32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

// Hands every whole frame at the front of `buffer` to `fn` and drops it from the buffer.
template <class F>
void take_frames(std::vector<std::uint8_t>& buffer, F&& fn) {
  std::size_t at = 0;
  while (buffer.size() - at >= kHeader) {
    const std::uint32_t length = read_u32(buffer.data() + at + 5);
    if (buffer.size() - at - kHeader < length) break;
    Frame frame{buffer[at], read_u32(buffer.data() + at + 1),
                std::span<const std::uint8_t>(buffer.data() + at + kHeader, length)};
    at += kHeader + length;
    if (!fn(frame)) break;
  }
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
}

// Reads what is there; false at end of input or on error.
bool read_some(int fd, std::vector<std::uint8_t>& into) {
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      into.insert(into.end(), chunk, chunk + got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

Error server_error(const Value& body) {
  Error error{Error::Kind::Server, 0, "unknown error"};
  if (const Value* code = body.member("code"); code && code->is<std::int64_t>()) error.code = *code->get_if<std::int64_t>();
  if (const Value* message = body.member("message"); message && message->is<std::string>()) {
    error.message = *message->get_if<std::string>();
  }
  return error;
}

// Starts a host process and waits for its word on the store.
std::expected<HostProcess, Error> launch(const std::string& store_url, Deadline deadline) {
  auto started = start_host_process(engine_host_command(store_url));
  if (!started) return std::unexpected(Error{Error::Kind::Connection, 0, started.error()});
  HostProcess process = *started;
  std::vector<std::uint8_t> buffer;
  std::string errors;
  auto fail = [&](Error::Kind kind, std::string message) -> std::unexpected<Error> {
    stop_host_process(process, std::chrono::milliseconds(0));
    return std::unexpected(Error{kind, 0, std::move(message)});
  };
  for (;;) {
    int wait_ms = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return fail(Error::Kind::TimedOut, "the engine host did not open " + store_url + " in time");
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 60000));
    }
    pollfd fds[2] = {{process.from_child, POLLIN, 0}, {process.errors, POLLIN, 0}};
    int ready = ::poll(fds, process.errors >= 0 ? 2 : 1, wait_ms);
    if (ready < 0 && errno != EINTR) return fail(Error::Kind::Connection, std::strerror(errno));
    if (ready <= 0) continue;
    if (process.errors >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      std::vector<std::uint8_t> chunk;
      if (read_some(process.errors, chunk)) {
        errors.append(chunk.begin(), chunk.end());
        if (errors.size() > kStderrKept) errors.erase(0, errors.size() - kStderrKept);
      } else {
        ::close(process.errors);
        process.errors = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!read_some(process.from_child, buffer)) {
        std::string status = reap_host_process(process);
        std::string message = "the engine host ended before opening the store (" + status + ")";
        while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
        if (!errors.empty()) message += ": " + errors;
        return fail(Error::Kind::Connection, message);
      }
      std::optional<std::expected<void, Error>> outcome;
      take_frames(buffer, [&](const Frame& frame) {
        if (frame.kind == kReady) outcome.emplace();
        if (frame.kind == kOpenFailed) {
          outcome.emplace(std::unexpected(Error{Error::Kind::Connection, 0,
                                                std::string(frame.payload.begin(), frame.payload.end())}));
        }
        return !outcome;
      });
      if (outcome) {
        if (!*outcome) return fail(Error::Kind::Connection, outcome->error().message);
        if (process.errors >= 0 && !errors.empty()) host_log()->warn("[engine-host] {}", errors);
        return process;
      }
    }
  }
}

// File stores open in this process, so that a second client shares the running host.
struct Registry {
  struct Entry {
    std::weak_ptr<EngineHost> host;
    const EngineHost* raw;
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
    std::shared_ptr<EngineHost> host(new EngineHost(store_url), [](EngineHost* raw) {
      const std::string url = raw->store_url_;
      const bool registered = raw->registered_;
      delete raw;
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
    if (auto live = found->second.host.lock()) return live;
    // The last user let go and the host is shutting down: its store is free once it is gone.
    shared.released.wait(lock);
  }
  auto host = create();
  if (host) {
    shared.hosts[store_url] = Registry::Entry{*host, host->get()};
    (*host)->registered_ = true;
  }
  return host;
}

std::expected<void, Error> EngineHost::start(Deadline deadline) {
  auto launched = launch(store_url_, deadline);
  if (!launched) return std::unexpected(launched.error());
  process_ = *launched;
  started_at_ = std::chrono::steady_clock::now();
  reader_ = std::thread([this] { read_loop(); });
  return {};
}

EngineHost::~EngineHost() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  closing_changed_.notify_all();
  {
    std::lock_guard lock(write_mutex_);
    if (process_.to_child >= 0) ::shutdown(process_.to_child, SHUT_WR);
  }
  if (reader_.joinable()) {
    // The host ends on its own once its input closes; one that does not is killed, which
    // ends its output and so the reader.
    std::promise<void> finished;
    auto done = finished.get_future();
    std::thread watcher([this, &finished] {
      reader_.join();
      finished.set_value();
    });
    if (done.wait_for(kGrace) != std::future_status::ready) {
      std::lock_guard lock(write_mutex_);
      if (process_.pid > 0) ::kill(process_.pid, SIGKILL);
    }
    watcher.join();
  }
  stop_host_process(process_, kGrace);
}

void EngineHost::add(Session* session) {
  std::lock_guard lock(mutex_);
  sessions_.push_back(session);
}

void EngineHost::remove(Session* session) {
  std::lock_guard lock(mutex_);
  std::erase(sessions_, session);
  std::erase_if(pending_, [session](const auto& entry) { return entry.second.session == session; });
}

std::expected<void, Error> EngineHost::send(Session* session, std::uint64_t id, std::span<const std::uint8_t> payload) {
  std::uint32_t number;
  {
    std::lock_guard lock(mutex_);
    if (down_) return std::unexpected(Error{Error::Kind::Connection, 0, "the engine host for " + store_url_ + " is not running"});
    do {
      number = ++next_number_;
    } while (number == 0 || pending_.contains(number));
    pending_.emplace(number, Pending{session, id});
  }
  std::uint8_t header[kHeader] = {kRequest,
                                  static_cast<std::uint8_t>(number >> 24),
                                  static_cast<std::uint8_t>(number >> 16),
                                  static_cast<std::uint8_t>(number >> 8),
                                  static_cast<std::uint8_t>(number),
                                  static_cast<std::uint8_t>(payload.size() >> 24),
                                  static_cast<std::uint8_t>(payload.size() >> 16),
                                  static_cast<std::uint8_t>(payload.size() >> 8),
                                  static_cast<std::uint8_t>(payload.size())};
  bool written;
  {
    std::lock_guard lock(write_mutex_);
    written = process_.to_child >= 0 && write_all(process_.to_child, header, kHeader) &&
              write_all(process_.to_child, payload.data(), payload.size());
  }
  if (!written) {
    std::lock_guard lock(mutex_);
    pending_.erase(number);
    return std::unexpected(Error{Error::Kind::Connection, 0, "cannot write to the engine host: " + std::string(std::strerror(errno))});
  }
  return {};
}

void EngineHost::dispatch(std::uint8_t kind, std::uint32_t number, std::span<const std::uint8_t> payload) {
  if (kind == kAnswer) {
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
    if (std::find(sessions_.begin(), sessions_.end(), pending.session) != sessions_.end()) {
      pending.session->deliver(pending.id, std::move(answer));
    }
  } else if (kind == kNotification) {
    auto decoded = cbor::decode(payload);
    if (!decoded) return;
    const Value* session = decoded->member("session");
    const Uuid* id = session ? session->get_if<Uuid>() : nullptr;
    std::lock_guard lock(mutex_);
    for (Session* candidate : sessions_) {
      if (id && candidate->session_id() == *id) {
        candidate->notify(std::move(*decoded));
        break;
      }
    }
  }
}

void EngineHost::read_loop() {
  std::string error_line;
  for (;;) {
    pollfd fds[2] = {{process_.from_child, POLLIN, 0}, {process_.errors, POLLIN, 0}};
    int ready = ::poll(fds, process_.errors >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      if (!handle_death()) return;
      continue;
    }
    if (process_.errors >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      std::vector<std::uint8_t> chunk;
      if (!read_some(process_.errors, chunk)) {
        ::close(process_.errors);
        process_.errors = -1;
      } else {
        for (std::uint8_t byte : chunk) {
          if (byte != '\n') {
            if (error_line.size() < kStderrKept) error_line.push_back(static_cast<char>(byte));
            continue;
          }
          host_log()->warn("[engine-host] {}", error_line);
          error_line.clear();
        }
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!read_some(process_.from_child, buffer_)) {
        if (!handle_death()) return;
        continue;
      }
      take_frames(buffer_, [this](const Frame& frame) {
        dispatch(frame.kind, frame.number, frame.payload);
        return true;
      });
    }
  }
}

std::chrono::milliseconds EngineHost::next_pause() {
  if (std::chrono::steady_clock::now() - started_at_ >= kSteadyRun) quick_restarts_ = 0;
  if (quick_restarts_ == 0) return std::chrono::milliseconds(0);
  const int doublings = std::min(quick_restarts_ - 1, 16);
  return std::min<std::chrono::milliseconds>(kFirstPause * (1 << doublings), kLongestPause);
}

bool EngineHost::handle_death() {
  if (closing_) return false;
  HostProcess old;
  {
    std::lock_guard lock(write_mutex_);
    old = std::exchange(process_, HostProcess{});
  }
  stop_host_process(old, std::chrono::seconds(2));
  buffer_.clear();
  const std::string reason = "the engine host for " + store_url_ + " stopped";
  {
    std::lock_guard lock(mutex_);
    pending_.clear();
    down_ = true;
    for (Session* session : sessions_) session->lost(reason, true);
  }
  // Until a new host runs, requests fail at once instead of waiting for it.
  for (;;) {
    const auto pause = next_pause();
    ++quick_restarts_;
    host_log()->error("[engine-host] {}; restarting it{}", reason,
                      pause.count() > 0 ? " in " + std::to_string(pause.count()) + " ms" : std::string());
    {
      std::unique_lock lock(mutex_);
      if (closing_changed_.wait_for(lock, pause, [this] { return closing_.load(); })) return false;
    }
    auto relaunched = launch(store_url_, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    if (closing_) {
      if (relaunched) stop_host_process(*relaunched, std::chrono::milliseconds(0));
      return false;
    }
    if (relaunched) {
      std::lock_guard lock(write_mutex_);
      process_ = *relaunched;
      break;
    }
    host_log()->error("[engine-host] restarting the engine host for {} failed: {}", store_url_,
                      relaunched.error().message);
    started_at_ = std::chrono::steady_clock::now();  // a failed start counts as a quick death
  }
  started_at_ = std::chrono::steady_clock::now();
  host_log()->info("[engine-host] the engine host for {} was restarted", store_url_);
  std::lock_guard lock(mutex_);
  down_ = false;
  for (Session* session : sessions_) session->restarted();
  return true;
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
      host = std::move(host_);
    }
    if (!host) return;
    // Ends the session on a shared store; the answer is not awaited.
    Object detach{{"id", std::int64_t{0}}, {"method", "detach"}, {"params", Array{}}, {"session", session_}};
    (void)host->send(this, 0, cbor::encode(Value(std::move(detach))));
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
  const Uuid session_;
};

}  // namespace

std::expected<std::unique_ptr<Transport>, Error> open_host_transport(const std::string& store_url,
                                                                     TransportEvents events, Deadline deadline) {
  auto host = EngineHost::acquire(store_url, deadline);
  if (!host) return std::unexpected(host.error());
  auto transport = std::make_unique<HostTransport>(*host, std::move(events));
  (*host)->add(transport.get());
  return transport;
}

}  // namespace kestrune::db::surreal
