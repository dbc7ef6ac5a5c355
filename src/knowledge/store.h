#pragma once
// The knowledge store: the one SQLite connection to knowledge.db, its path and the memory switch.
// Shared as one handle whose mutex serialises every use of the connection.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "knowledge/sqlite.h"
#include "runtime/sequence.h"

namespace kestrune::knowledge {

class KnowledgeStore {
 public:
  // Opens or creates the database at `path` (or ":memory:"), sets the pragmas, runs the schema
  // and migration and reads the memory switch. Nothing survives a failed open.
  static sqlite::Result<KnowledgeStore> open(const std::string& path);

  const std::string& path() const { return path_; }
  sqlite::Connection& conn() { return conn_; }
  bool memory_enabled() const { return memory_enabled_; }

  // Stores the switch; the flag changes only when the write succeeds.
  sqlite::Result<void> set_memory_enabled(bool enabled);

 private:
  KnowledgeStore(std::string path, sqlite::Connection conn, bool memory_enabled)
      : path_(std::move(path)), conn_(std::move(conn)), memory_enabled_(memory_enabled) {}

  std::string path_;
  sqlite::Connection conn_;
  bool memory_enabled_ = true;
};

// The shared handle: the store behind its mutex. Every caller holds the lock for the whole of its
// operation; the connection has no mutex of its own.
class KnowledgeStoreHandle {
 public:
  // What a command names this state when it is not managed.
  static constexpr std::string_view kStateKey = "store";

  class Locked {
   public:
    KnowledgeStore& operator*() const { return *store_; }
    KnowledgeStore* operator->() const { return store_; }

   private:
    friend class KnowledgeStoreHandle;
    Locked(std::mutex& mutex, KnowledgeStore& store) : lock_(mutex), store_(&store) {}
    std::unique_lock<std::mutex> lock_;
    KnowledgeStore* store_;
  };

  explicit KnowledgeStoreHandle(KnowledgeStore store) : store_(std::move(store)) {}
  Locked lock() { return Locked(mutex_, store_); }

  // The knowledge extraction runs over this store: one at a time, in the order handed over.
  runtime::Sequence& extraction_runs() { return extraction_runs_; }

 private:
  std::mutex mutex_;
  KnowledgeStore store_;
  runtime::Sequence extraction_runs_;
};

using SharedKnowledgeStore = std::shared_ptr<KnowledgeStoreHandle>;

inline SharedKnowledgeStore share_store(KnowledgeStore store) {
  return std::make_shared<KnowledgeStoreHandle>(std::move(store));
}

}  // namespace kestrune::knowledge
