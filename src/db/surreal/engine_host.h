#pragma once
// One store of the engine host. Clients reach it through sessions of the engine, so several
// clients of this process can share a file store (RocksDB allows a single opener), while every
// "mem://" client gets a store of its own. Every store lives in the one host process of the
// program (see host_link.h).
//
// A host that dies is restarted each time, after a pause that grows while it keeps dying: its
// sessions are told of the loss at once and, after the restart, asked to set themselves up
// again. While it is down, requests fail at once.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/surreal/host_link.h"
#include "db/surreal/transport.h"

namespace kestrune::db::surreal {

class EngineHost : public std::enable_shared_from_this<EngineHost>, private HostLink::Store {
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

  // The store of a file already open in this process, or a new one; waits until the store is
  // open or `deadline` passes. "mem://" always opens a new store.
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

  // From the link, on its reader thread.
  void answer(std::uint32_t number, std::span<const std::uint8_t> payload) override;
  void notification(std::span<const std::uint8_t> payload) override;
  void lost() override;
  void restarted() override;

  const std::string store_url_;
  std::optional<std::uint32_t> store_;  // its number on the link once open
  std::mutex mutex_;                    // sessions, pending, down_
  std::vector<Session*> sessions_;
  std::unordered_map<std::uint32_t, Pending> pending_;
  std::uint32_t next_number_ = 0;
  bool down_ = false;        // the host died; a new one is being started
  bool registered_ = false;  // listed among the file stores open in this process
};

// A transport that is one session on the host of `store_url`.
std::expected<std::unique_ptr<Transport>, Error> open_host_transport(const std::string& store_url,
                                                                     TransportEvents events, Deadline deadline);

}  // namespace kestrune::db::surreal
