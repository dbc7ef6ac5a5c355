#pragma once
// Copies one project's code graph from the local store to the cloud database, and refreshes
// the cloud copy of the project registry, with progress events ("cloud-sync-progress").
//
// The copy is written to staging tables first and replaces the cloud's code graph in one
// transaction only after every batch was accepted: a sync that fails part-way leaves the
// previous cloud copy as it was, never empty or half-written.

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::cloud {

inline constexpr std::string_view kCloudSyncProgressEvent = "cloud-sync-progress";
inline constexpr std::size_t kSyncBatchSize = 100;

struct SyncSummary {
  std::uint64_t files = 0;
  std::uint64_t functions = 0;
  std::uint64_t calls = 0;
  std::uint64_t contains = 0;
  bool embeddings_included = false;
  std::uint64_t embeddings_synced = 0;
};
inline auto describe(records::For<SyncSummary> r) {
  return r.record("SyncSummary", r.required("files", &SyncSummary::files), r.required("functions", &SyncSummary::functions),
                  r.required("calls", &SyncSummary::calls), r.required("contains", &SyncSummary::contains),
                  r.required("embeddings_included", &SyncSummary::embeddings_included),
                  r.required("embeddings_synced", &SyncSummary::embeddings_synced));
}

// Holds the store's lock, then the cloud slot's read lock, for the whole run (in that order).
std::expected<SyncSummary, std::string> cloud_sync_project_run(shell::AppHandle& app, const std::string& project,
                                                               const state::AppState& state,
                                                               db::DatabaseHandle& database, bool include_embeddings);

}  // namespace kestrune::commands::cloud
