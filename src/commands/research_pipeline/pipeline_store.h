#pragma once
// The sessions of the running process, the managed state "store". Sessions live in memory only;
// their folders stay on disk. Beside them: the stop source of each session's run, and the lock
// that keeps the editor chats of one session one at a time.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/research_pipeline/pipeline_records.h"

namespace kestrune::commands::research_pipeline {

class PipelineStore {
 public:
  static constexpr std::string_view kStateKey = "store";

  // Puts the record under its id.
  void insert(const PipelineSession& session) const;
  // A copy of the record, or nothing.
  std::optional<PipelineSession> find(const std::string& id) const;
  // Copies of every record, newest `createdAt` first (a stable sort of the map's order).
  std::vector<PipelineSession> list() const;
  // Changes the record in place under the write lock; false when the id is unknown.
  bool update(const std::string& id, const std::function<void(PipelineSession&)>& change) const;
  // Takes the record out and stops its run, if either exists.
  void remove(const std::string& id) const;

  // The stop token of a new run of `id`; `end_run` forgets it when the run ends.
  std::stop_token begin_run(const std::string& id) const;
  void end_run(const std::string& id) const;

  // The lock an editor chat of `id` holds for its whole exchange.
  std::shared_ptr<std::mutex> chat_lock(const std::string& id) const;

 private:
  struct Shared {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, PipelineSession> sessions;
    std::mutex runs_mutex;
    std::unordered_map<std::string, std::stop_source> runs;
    std::unordered_map<std::string, std::shared_ptr<std::mutex>> chat_locks;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Replaces the session's status; an unknown id changes nothing.
void set_session_status(const PipelineStore& store, const std::string& id, const std::string& status);

}  // namespace kestrune::commands::research_pipeline
