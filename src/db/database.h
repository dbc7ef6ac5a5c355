#pragma once
// The system's single handle to SurrealDB: a location label and two connected clients, one on
// the database "registry" and one on "memory". A Database exists only fully opened; dropping
// it closes both clients.
//
// It is shared as one DatabaseHandle (managed state, and the process-wide slot): every user
// holds the handle's lock for the whole of its work on the store, so that a selection made on
// a client is never split from the queries that depend on it. Writes that nobody waits for go
// through the handle's one sequence, so they reach the store in the order they were made.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "db/surreal/client.h"
#include "runtime/sequence.h"

namespace kestrune::db {

struct DbConfig;

struct Database {
  // The full path of kestrune.db; "external:" and the server's address; or ":memory:".
  std::string path;
  std::shared_ptr<surreal::Client> registry;
  std::shared_ptr<surreal::Client> memory;

  Database() = default;
  Database(std::string path, std::shared_ptr<surreal::Client> registry, std::shared_ptr<surreal::Client> memory);
  Database(Database&&) noexcept = default;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Closes both clients now.
  void close();

  // Opens the store at start-up: the external server when the settings ask for one, else the
  // file stores in `data_dir`, else an in-memory store (twice at most). The error is the
  // fatal message when nothing could be opened; everything else is logged (see open.cpp).
  static std::expected<Database, std::string> try_init(const DbConfig& config, const std::filesystem::path& data_dir);
};

class DatabaseHandle {
 public:
  // What a command names this state when it is not managed.
  static constexpr std::string_view kStateKey = "database";

  explicit DatabaseHandle(Database database) : database_(std::move(database)) {}

  // Access to the Database for as long as the guard lives.
  class Guard {
   public:
    Database& operator*() const { return *database_; }
    Database* operator->() const { return database_; }
    // Puts `replacement` in place of the held Database, whose clients are closed.
    void replace(Database replacement) { *database_ = std::move(replacement); }

   private:
    friend class DatabaseHandle;
    Guard(std::unique_lock<std::timed_mutex> lock, Database* database) : lock_(std::move(lock)), database_(database) {}
    std::unique_lock<std::timed_mutex> lock_;
    Database* database_;
  };

  Guard lock();
  std::optional<Guard> try_lock_for(std::chrono::milliseconds timeout);

  // The background writers' queue for this store (usage and telemetry rows): one write at a
  // time, in the order handed over. Waiting on it waits for every write handed over so far.
  runtime::Sequence& background_writes() { return background_writes_; }

 private:
  std::timed_mutex mutex_;
  Database database_;
  runtime::Sequence background_writes_;
};

// The process-wide slot: set once, never replaced; empty until start-up has opened the store.
std::shared_ptr<DatabaseHandle> global_db();
// False (and nothing changes) when the slot is already set.
bool set_global_db(std::shared_ptr<DatabaseHandle> handle);

}  // namespace kestrune::db
