/*
 * Runs one child process and shares it among numbered stores. Callers write frames from their own
 * threads, while a single reader thread polls the child's output and stderr, routes frames to
 * their stores and, when the child ends, starts the next one from within the same loop. mutex_
 * guards the stores and the state flags, and changed_ wakes whoever waits on them. write_mutex_
 * guards the descriptor to the child; where both are held, mutex_ is taken first.
 */
#include "db/surreal/host_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/logger.h"
#include "db/surreal/host_frames.h"

namespace kestrune::db::surreal {
namespace {

// Bounds both the kept tail of stderr and a single logged line.
constexpr std::size_t kStderrKept = 4096;
// Bounds each of the two waits in close(): for the host's word on the store, and for the host's
// exit after the last one.
constexpr auto kCloseWait = std::chrono::seconds(10);
// A host that ran this long before it died is restarted at once; one that keeps dying sooner,
// or cannot be started, is tried again after a pause that doubles up to a ceiling.
constexpr auto kSteadyRun = std::chrono::seconds(60);
constexpr auto kFirstPause = std::chrono::milliseconds(250);
constexpr auto kLongestPause = std::chrono::seconds(30);
// One limit for all stores reopened on a new host together, not for each.
constexpr auto kReopenWait = std::chrono::seconds(60);

std::shared_ptr<spdlog::logger> host_log() { return base::logger_for("kestrune_lib::db::surreal"); }

// Reads what is there; false at end of input or on error.
bool read_some(int fd, std::vector<std::uint8_t>& into) {
  // Makes one successful read of up to 64 KiB and appends it, so the start of a frame already in
  // `into` stays in front of its remainder.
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

// send() may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a vanished child into an error instead of a SIGPIPE, which by default would end this
// program.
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

}  // namespace

HostLink& HostLink::instance() {
  static HostLink* link = new HostLink;
  return *link;
}

pid_t HostLink::process_id() {
  std::lock_guard lock(mutex_);
  return pid_;
}

std::expected<void, Error> HostLink::start() {
  std::unique_lock lock(mutex_);
  return start_locked(lock);
}

// Needs `lock` held and returns with it held, but lets go of it while waiting and joining, so
// state read before the call may be stale. Success also covers a host that is down and being
// restarted, since running_ stays true then; open() checks down_ for that.
std::expected<void, Error> HostLink::start_locked(std::unique_lock<std::mutex>& lock) {
  // A host told to end still has running_ set, and returning success for it would hand the caller
  // a process about to go.
  changed_.wait(lock, [this] { return !stopping_; });
  if (running_) return {};
  // The reader of a host that ended with no store open is finishing or done.
  if (reader_.joinable()) {
    // The old thread must be joined before reader_ is assigned again, as assigning over a joinable
    // thread terminates the program. Another caller may start a host while the mutex is free,
    // hence the second look at running_.
    std::thread finished = std::move(reader_);
    lock.unlock();
    finished.join();
    lock.lock();
    if (running_) return {};
  }
  auto started = start_host_process(engine_host_command());
  if (!started) return std::unexpected(Error{Error::Kind::Connection, 0, started.error()});
  {
    std::lock_guard write_lock(write_mutex_);
    to_child_ = started->to_child;
  }
  running_ = true;
  down_ = false;
  pid_ = started->pid;
  errors_.clear();
  started_at_ = std::chrono::steady_clock::now();
  quick_restarts_ = 0;
  // The reader owns this copy of the process and closes its descriptors; to_child_ only borrows
  // one of them.
  reader_ = std::thread([this, process = *started] { read_loop(process); });
  return {};
}

bool HostLink::write_frame(std::uint8_t kind, std::uint32_t store, std::uint32_t number,
                           std::span<const std::uint8_t> payload) {
  const auto header = frame_header(kind, store, number, static_cast<std::uint32_t>(payload.size()));
  // Header and payload go out under one hold of the lock, so frames from different threads cannot
  // interleave. While to_child_ is -1 nothing is written and the call fails at once.
  std::lock_guard lock(write_mutex_);
  return to_child_ >= 0 && write_all(to_child_, header.data(), header.size()) &&
         write_all(to_child_, payload.data(), payload.size());
}

std::expected<std::uint32_t, Error> HostLink::open(const std::string& store_url, Store* store, Deadline deadline) {
  std::unique_lock lock(mutex_);
  if (auto started = start_locked(lock); !started) return std::unexpected(started.error());
  if (down_) return std::unexpected(Error{Error::Kind::Connection, 0, "the engine host is not running"});
  std::uint32_t number;
  // The counter wraps after 4294967295, so zero and numbers still in use are passed over.
  do {
    number = ++next_store_;
  } while (number == 0 || stores_.contains(number));
  OpenStore entry;
  entry.url = store_url;
  entry.store = store;
  stores_.emplace(number, std::move(entry));
  const std::span<const std::uint8_t> url(reinterpret_cast<const std::uint8_t*>(store_url.data()), store_url.size());
  if (!write_frame(kOpen, number, 0, url)) {
    stores_.erase(number);
    return std::unexpected(Error{Error::Kind::Connection, 0, "cannot write to the engine host: " + std::string(std::strerror(errno))});
  }
  // The entry is still there on each look: restart() drops only opened stores that have lost their
  // `store`, and nobody else knows this number yet.
  auto settled = [&] {
    const OpenStore& open = stores_.at(number);
    return open.ready || open.failed.has_value();
  };
  if (deadline) {
    changed_.wait_until(lock, *deadline, settled);
  } else {
    // With no deadline this relies on the host's word or on restart(), which fills in `failed` for
    // stores still unopened when the host ends.
    changed_.wait(lock, settled);
  }
  OpenStore& open = stores_.at(number);
  if (open.ready) return number;
  if (open.failed) {
    Error error{Error::Kind::Connection, 0, *open.failed};
    stores_.erase(number);
    return std::unexpected(error);
  }
  // The host may still open it later; it is closed then without waiting for it here.
  stores_.erase(number);
  (void)write_frame(kClose, number, 0, {});
  return std::unexpected(Error{Error::Kind::TimedOut, 0, "the engine host did not open " + store_url + " in time"});
}

// Takes mutex_, under which the store's callbacks run, so a delivery in progress finishes first
// and none follows. A number no longer in stores_ is ignored.
void HostLink::close(std::uint32_t number) {
  std::unique_lock lock(mutex_);
  auto found = stores_.find(number);
  if (found == stores_.end()) return;
  found->second.store = nullptr;  // nothing more is delivered to it
  const bool sent = !down_ && write_frame(kClose, number, 0, {});
  // The reader thread itself cannot wait for the host's word.
  if (sent && std::this_thread::get_id() != reader_.get_id()) {
    // Looks the number up afresh each time, because restart() may erase the entry during the wait.
    changed_.wait_for(lock, kCloseWait, [&] {
      auto still = stores_.find(number);
      return still == stores_.end() || still->second.closed || down_;
    });
  }
  stores_.erase(number);
  if (!stores_.empty() || !running_ || down_ || std::this_thread::get_id() == reader_.get_id()) return;
  // The host ends once its input closes; the files of its stores are free when it is gone.
  stopping_ = true;
  {
    std::lock_guard write_lock(write_mutex_);
    if (to_child_ >= 0) ::shutdown(to_child_, SHUT_WR);
  }
  // running_ is cleared by the reader thread, when restart() finds no store open and declines to
  // start another host.
  changed_.wait_for(lock, kCloseWait, [this] { return !running_; });
  stopping_ = false;
  // Wakes callers of start_locked() held back by stopping_.
  changed_.notify_all();
}

// Takes only write_mutex_, so a store may send from within a callback, which runs with mutex_
// held. Success means the bytes were written; the answer comes later through Store::answer().
std::expected<void, Error> HostLink::send(std::uint32_t store, std::uint32_t number,
                                          std::span<const std::uint8_t> payload) {
  if (!write_frame(kRequest, store, number, payload)) {
    return std::unexpected(Error{Error::Kind::Connection, 0, "cannot write to the engine host: " + std::string(std::strerror(errno))});
  }
  return {};
}

void HostLink::handle_frame(std::uint8_t kind, std::uint32_t store, std::uint32_t number,
                            std::span<const std::uint8_t> payload) {
  // Held through the callbacks below. The mutex is not recursive, so a callback that called open()
  // or process_id() would block on itself.
  std::lock_guard lock(mutex_);
  auto found = stores_.find(store);
  // Late frames for a store already closed or given up on are dropped here.
  if (found == stores_.end()) return;
  OpenStore& open = found->second;
  switch (kind) {
    case kAnswer:
      if (open.store) open.store->answer(number, payload);
      break;
    case kNotification:
      if (open.store) open.store->notification(payload);
      break;
    case kReady:
      open.ready = true;
      changed_.notify_all();
      break;
    case kOpenFailed:
      // Copied, because the payload points into the read buffer, which take_frames() trims
      // afterwards.
      open.failed = std::string(payload.begin(), payload.end());
      changed_.notify_all();
      break;
    case kClosed:
      open.closed = true;
      changed_.notify_all();
      break;
    default:
      break;
  }
}

// The caller must hold mutex_, which guards errors_. Trailing line ends go so that the text can
// close an error message.
std::string HostLink::stderr_tail() const {
  std::string tail = errors_;
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  return tail;
}

// Serves one host after another on the same thread: restart() replaces `process` in place, and the
// loop carries on with the new descriptors.
void HostLink::read_loop(HostProcess process) {
  std::vector<std::uint8_t> buffer;
  std::string error_line;
  for (;;) {
    pollfd fds[2] = {{process.from_child, POLLIN, 0}, {process.errors, POLLIN, 0}};
    int ready = ::poll(fds, process.errors >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    bool ended = ready < 0;
    if (!ended && process.errors >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      std::vector<std::uint8_t> chunk;
      if (!read_some(process.errors, chunk)) {
        ::close(process.errors);
        // The end of stderr is not the end of the host; polling goes on with the output alone.
        process.errors = -1;
      } else {
        keep_errors(chunk);
        for (std::uint8_t byte : chunk) {
          if (byte != '\n') {
            // A line may arrive over several reads, so error_line outlives the chunk. Bytes past
            // the limit are dropped, which keeps a host that writes no newline from growing it
            // without end.
            if (error_line.size() < kStderrKept) error_line.push_back(static_cast<char>(byte));
            continue;
          }
          host_log()->warn("[engine-host] {}", error_line);
          error_line.clear();
        }
      }
    }
    if (!ended && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (read_some(process.from_child, buffer)) {
        take_frames(buffer);
        continue;
      }
      ended = true;
    }
    if (!ended) continue;

    {
      // Writers must see -1 before stop_host_process() closes the descriptor, or they could write
      // to a number the system has since given to something else.
      std::lock_guard lock(write_mutex_);
      to_child_ = -1;
    }
    // Its stderr may still hold the reason it ended.
    if (process.errors >= 0) {
      std::vector<std::uint8_t> rest;
      while (read_some(process.errors, rest)) {
      }
      keep_errors(rest);
    }
    const std::string status = stop_host_process(process, std::chrono::seconds(2));
    // A frame cut off by the host's end must not be joined to the first bytes of the next host.
    buffer.clear();
    if (!restart(process, buffer, status)) return;
  }
}

// Called before the count is raised, so the first restart has no pause. Counts of 1, 2 and 3 give
// 250, 500 and 1000 ms; 7 gives 16000, and 8 would give 32000 but is held to 30000. The cap on
// doublings keeps the shift in range however long the host keeps failing.
std::chrono::milliseconds HostLink::next_pause() {
  if (std::chrono::steady_clock::now() - started_at_ >= kSteadyRun) quick_restarts_ = 0;
  if (quick_restarts_ == 0) return std::chrono::milliseconds(0);
  const int doublings = std::min(quick_restarts_ - 1, 16);
  return std::min<std::chrono::milliseconds>(kFirstPause * (1 << doublings), kLongestPause);
}

void HostLink::take_frames(std::vector<std::uint8_t>& buffer) {
  const std::size_t used = read_frames(buffer, [this](const Frame& frame) {
    handle_frame(frame.kind, frame.store, frame.number, frame.payload);
  });
  // Trimmed only after the frames are handled, as they are views into this buffer. An incomplete
  // frame stays for the next read.
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
}

void HostLink::keep_errors(std::span<const std::uint8_t> chunk) {
  std::lock_guard lock(mutex_);
  errors_.append(chunk.begin(), chunk.end());
  // With 4000 bytes held and 200 added, the oldest 104 go.
  if (errors_.size() > kStderrKept) errors_.erase(0, errors_.size() - kStderrKept);
}

// Stands in for read_loop() while stores are reopened, since this is the thread that reads the
// host's frames. mutex_ is free during the poll, so other threads can still close stores.
std::optional<std::string> HostLink::await_reopen(HostProcess& process, std::vector<std::uint8_t>& buffer) {
  const auto deadline = std::chrono::steady_clock::now() + kReopenWait;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      bool all_ready = true;
      for (const auto& [number, open] : stores_) {
        if (!open.reopening) continue;
        // One store that cannot be opened fails the whole attempt; restart() then stops this host
        // and tries again.
        if (open.failed) return *open.failed;
        all_ready = all_ready && (open.ready || !open.store);
      }
      if (all_ready) return std::nullopt;
    }
    // Worked out anew on each pass, so a steady flow of frames or stderr cannot stretch the limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "the engine host did not open its stores in time";
    pollfd fds[2] = {{process.from_child, POLLIN, 0}, {process.errors, POLLIN, 0}};
    int ready = ::poll(fds, process.errors >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return std::string(std::strerror(errno));
    if (ready <= 0) continue;
    if (process.errors >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      std::vector<std::uint8_t> chunk;
      if (read_some(process.errors, chunk)) {
        keep_errors(chunk);
      } else {
        ::close(process.errors);
        process.errors = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!read_some(process.from_child, buffer)) {
        std::lock_guard lock(mutex_);
        std::string failure = "the engine host ended before opening its stores";
        if (const std::string tail = stderr_tail(); !tail.empty()) failure += ": " + tail;
        return failure;
      }
      take_frames(buffer);
    }
  }
}

// Runs on the reader thread once the old process is reaped. False means running_ is cleared and
// the thread ends, which is also the normal way out after close() shuts down the last store.
bool HostLink::restart(HostProcess& process, std::vector<std::uint8_t>& buffer, const std::string& status) {
  std::unique_lock lock(mutex_);
  // Stores still being opened learn why they never will be; open ones are told of the loss.
  std::string failure = "the engine host ended before opening the store (" + status + ")";
  if (const std::string tail = stderr_tail(); !tail.empty()) failure += ": " + tail;
  bool any_open = false;
  for (auto& [number, open] : stores_) {
    if (!open.ready) {
      // A reason the host gave itself is kept over this general one.
      if (!open.failed) open.failed = failure;
      continue;
    }
    open.closed = true;  // whoever waits to close it need not wait any longer
    open.reopening = open.store != nullptr;
    any_open = any_open || open.reopening;
  }
  // Entries that never became ready stay, because their open() has yet to read `failed` and erases
  // them itself.
  std::erase_if(stores_, [](const auto& entry) { return entry.second.ready && !entry.second.reopening; });
  changed_.notify_all();
  if (!any_open) {
    running_ = false;
    pid_ = -1;
    changed_.notify_all();
    return false;
  }
  down_ = true;
  const std::string reason = "the engine host stopped";
  for (auto& [number, open] : stores_) {
    // Told once per loss, before the first pause, however many attempts follow.
    if (open.reopening) open.store->lost();
  }
  auto nothing_to_reopen = [this] {
    return std::ranges::none_of(stores_, [](const auto& entry) { return entry.second.reopening && entry.second.store; });
  };

  for (;;) {
    const auto pause = next_pause();
    ++quick_restarts_;
    host_log()->error("[engine-host] {} ({}); restarting it{}", reason, status,
                      pause.count() > 0 ? " in " + std::to_string(pause.count()) + " ms" : std::string());
    // Waiting lets go of mutex_, so stores can be closed during the pause; if none is left, no
    // host is started.
    changed_.wait_for(lock, pause, nothing_to_reopen);
    std::erase_if(stores_, [](const auto& entry) { return entry.second.reopening && !entry.second.store; });
    if (nothing_to_reopen()) {
      running_ = false;
      down_ = false;
      pid_ = -1;
      return false;
    }
    started_at_ = std::chrono::steady_clock::now();  // a failed start counts as a quick death
    errors_.clear();
    auto started = start_host_process(engine_host_command());
    if (!started) {
      host_log()->error("[engine-host] restarting the engine host failed: {}", started.error());
      continue;
    }
    process = *started;
    {
      std::lock_guard write_lock(write_mutex_);
      to_child_ = process.to_child;
    }
    pid_ = process.pid;
    // Opens every store again, in the order they were first opened, and waits for them here
    // (the reader is this thread, so it reads the answers itself).
    for (auto& [number, open] : stores_) {
      if (!open.reopening) continue;
      // Cleared before the new kOpen: a `ready` left from the old host would satisfy
      // await_reopen() before the new one has answered.
      open.ready = false;
      open.closed = false;
      open.failed.reset();
      const std::span<const std::uint8_t> url(reinterpret_cast<const std::uint8_t*>(open.url.data()), open.url.size());
      (void)write_frame(kOpen, number, 0, url);
    }
    // await_reopen() and handle_frame() lock mutex_ on this same thread, so it must be free here.
    lock.unlock();
    buffer.clear();
    const std::optional<std::string> reopened = await_reopen(process, buffer);
    lock.lock();
    if (!reopened) break;
    host_log()->error("[engine-host] restarting the engine host failed: {}", *reopened);
    {
      std::lock_guard write_lock(write_mutex_);
      to_child_ = -1;
    }
    stop_host_process(process, std::chrono::milliseconds(0));
  }
  // A steady run is counted from here, once the stores are open, not from the start of the
  // process.
  started_at_ = std::chrono::steady_clock::now();
  down_ = false;
  host_log()->info("[engine-host] the engine host was restarted");
  // down_ is clear and to_child_ set by now, so a store can send again from restarted(). Answers
  // are handled only after this returns, as this is the reader thread.
  for (auto& [number, open] : stores_) {
    if (!open.reopening) continue;
    open.reopening = false;
    if (open.store) open.store->restarted();
  }
  return true;
}

}  // namespace kestrune::db::surreal
