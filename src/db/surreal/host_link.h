#pragma once
// The link to the one engine host process of this program. The host serves every store the
// program opens through it, each under a number of ours; frames carry that number (see
// engine-host/frames.mjs).
//
// The host starts on first use, or early through `start()`. A host that dies while stores are
// open is restarted each time, after a pause that grows while it keeps dying, and every open
// store is opened again on it; its stores are told of the loss at once and of the restart once
// all of them are open again. While it is down, requests fail at once. A host that dies with no
// store open is started again by the next open.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "db/surreal/error.h"
#include "db/surreal/host_process.h"
#include "db/surreal/transport.h"

namespace kestrune::db::surreal {

class HostLink {
 public:
  // What one open store receives. Calls come from the link's reader thread.
  class Store {
   public:
    virtual ~Store() = default;
    virtual void answer(std::uint32_t number, std::span<const std::uint8_t> payload) = 0;
    virtual void notification(std::span<const std::uint8_t> payload) = 0;
    virtual void lost() = 0;
    virtual void restarted() = 0;
  };

  // The program's link; never destroyed, so stores released at exit can still close.
  static HostLink& instance();

  // Starts the host process unless it runs, without waiting for it to boot.
  std::expected<void, Error> start();

  // Opens `store_url` as a new store of the host for `store`; waits for the host's word.
  std::expected<std::uint32_t, Error> open(const std::string& store_url, Store* store, Deadline deadline);
  // Closes the store and waits (a few seconds at most) until the host has let go of it; the
  // host ends with the last store, which frees the stores' files for other processes. No call
  // reaches `store` once it returns.
  void close(std::uint32_t number);
  std::expected<void, Error> send(std::uint32_t store, std::uint32_t number, std::span<const std::uint8_t> payload);

  // The host process, for tests that end it.
  pid_t process_id();

 private:
  struct OpenStore {
    std::string url;
    Store* store = nullptr;
    bool ready = false;                 // the host has it open
    std::optional<std::string> failed;  // the host's reason it could not be opened
    bool closed = false;                // the host let go of it
    bool reopening = false;             // open when the host died: opened again on the next
  };

  HostLink() = default;
  std::expected<void, Error> start_locked(std::unique_lock<std::mutex>& lock);
  bool write_frame(std::uint8_t kind, std::uint32_t store, std::uint32_t number, std::span<const std::uint8_t> payload);
  void read_loop(HostProcess process);
  void handle_frame(std::uint8_t kind, std::uint32_t store, std::uint32_t number, std::span<const std::uint8_t> payload);
  // After the host died: true when a new one runs with every store open again.
  bool restart(HostProcess& process, std::vector<std::uint8_t>& buffer, const std::string& status);
  // Reads the new host's word on every store; nothing when all are open, else why not.
  std::optional<std::string> await_reopen(HostProcess& process, std::vector<std::uint8_t>& buffer);
  // Hands every whole frame at the front of `buffer` to handle_frame and drops it.
  void take_frames(std::vector<std::uint8_t>& buffer);
  void keep_errors(std::span<const std::uint8_t> chunk);
  std::chrono::milliseconds next_pause();
  std::string stderr_tail() const;

  std::mutex write_mutex_;  // one frame at a time on the child's input; guards to_child_
  int to_child_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // with mutex_: a store's state or the host's
  bool running_ = false;             // a reader serves a host process (which may be down)
  bool down_ = false;                // the host died; a new one is being started
  bool stopping_ = false;            // the last store closed; the host is ending
  pid_t pid_ = -1;
  std::uint32_t next_store_ = 0;
  std::map<std::uint32_t, OpenStore> stores_;
  std::string errors_;  // the end of what the host wrote to its standard error
  std::thread reader_;
  // Reader thread only: when the running process started, and the restarts since it last ran
  // steadily.
  std::chrono::steady_clock::time_point started_at_;
  int quick_restarts_ = 0;
};

}  // namespace kestrune::db::surreal
