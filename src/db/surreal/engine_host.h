#pragma once
// One engine host child process serving one store. Clients reach it through sessions of the
// engine, so several clients of this process can share a file store (RocksDB allows a single
// opener), while every "mem://" client gets a host, and so a store, of its own.
//
// A host that dies is restarted each time, after a pause that grows while it keeps dying: its
// sessions are told of the loss at once and, after the restart, asked to set themselves up
// again. While it is down, requests fail at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "db/surreal/host_process.h"
#include "db/surreal/transport.h"

namespace kestrune::db::surreal {

class EngineHost : public std::enable_shared_from_this<EngineHost> {
 public:
  // What a client's session receives from the host.
  class Session {
   public:
    virtual ~Session() = default;
    virtual const Uuid& session_id() const = 0;
    virtual void deliver(std::uint64_t id, std::expected<Value, Error> answer) = 0;
    virtual void notify(Value message) = 0;
    virtual void lost(const std::string& reason, bool restarting) = 0;
    virtual void restarted() = 0;
  };

  // The running host of a file store already open in this process, or a new one; waits until
  // the store is open or `deadline` passes. "mem://" always starts a new host.
  static std::expected<std::shared_ptr<EngineHost>, Error> acquire(const std::string& store_url, Deadline deadline);

  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;
  ~EngineHost();

  void add(Session* session);
  // After it returns no event reaches `session`.
  void remove(Session* session);
  std::expected<void, Error> send(Session* session, std::uint64_t id, std::span<const std::uint8_t> payload);

  const std::string& store_url() const { return store_url_; }

 private:
  struct Pending {
    Session* session;
    std::uint64_t id;
  };

  explicit EngineHost(std::string store_url);
  std::expected<void, Error> start(Deadline deadline);
  void read_loop();
  bool handle_death();
  // How long to wait before the next start, from how the last ones went.
  std::chrono::milliseconds next_pause();
  void dispatch(std::uint8_t kind, std::uint32_t number, std::span<const std::uint8_t> payload);

  const std::string store_url_;
  HostProcess process_;
  std::mutex write_mutex_;  // one frame at a time on the child's input; guards process_.to_child
  std::mutex mutex_;        // sessions, pending
  std::vector<Session*> sessions_;
  std::unordered_map<std::uint32_t, Pending> pending_;
  std::uint32_t next_number_ = 0;
  std::atomic<bool> closing_ = false;
  std::condition_variable closing_changed_;  // with mutex_
  bool down_ = false;        // no process runs; one is being started
  bool registered_ = false;  // listed among the file stores open in this process
  // Reader thread only: when the running process started, and the restarts since the host last
  // ran steadily.
  std::chrono::steady_clock::time_point started_at_;
  int quick_restarts_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::thread reader_;
};

// A transport that is one session on the host of `store_url`.
std::expected<std::unique_ptr<Transport>, Error> open_host_transport(const std::string& store_url,
                                                                     TransportEvents events, Deadline deadline);

}  // namespace kestrune::db::surreal
