#pragma once
// Copies one project's code graph from the local store to the cloud database, and refreshes
// the cloud copy of the project registry, with progress events ("cloud-sync-progress").
//
// The copy is written to staging tables first and replaces the cloud's code graph in one
// transaction only after every batch was accepted: a sync that fails part-way leaves the
// previous cloud copy as it was, never empty or half-written.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "db/database.h"
#include "records/records.h"
#include "shell/app_handle.h"
#include "shell/event.h"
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
  using S = SyncSummary;
  return r.record("SyncSummary", r.required("files", &S::files), r.required("functions", &S::functions),
                  r.required("calls", &S::calls), r.required("contains", &S::contains),
                  r.required("embeddings_included", &S::embeddings_included),
                  r.required("embeddings_synced", &S::embeddings_synced));
}

// One "cloud-sync-progress" payload: the phase and what it reports, the rest left out.
struct SyncProgress {
  std::string phase;
  std::optional<std::string> detail;
  std::optional<std::uint64_t> current;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> total_files;
  std::optional<std::uint64_t> total_functions;
  std::optional<std::uint64_t> calls;
  std::optional<std::uint64_t> contains;
  std::optional<SyncSummary> result;
};
inline auto describe(records::For<SyncProgress> r) {
  using P = SyncProgress;
  return r.record("SyncProgress", r.required("phase", &P::phase), r.omitted("detail", &P::detail),
                  r.omitted("current", &P::current), r.omitted("total", &P::total),
                  r.omitted("total_files", &P::total_files), r.omitted("total_functions", &P::total_functions),
                  r.omitted("calls", &P::calls), r.omitted("contains", &P::contains), r.omitted("result", &P::result));
}
inline constexpr shell::PageEvent<SyncProgress> kCloudSyncProgress{kCloudSyncProgressEvent};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {shell::declared(kCloudSyncProgress)};

// Holds the store's lock, then the cloud slot's read lock, for the whole run (in that order).
std::expected<SyncSummary, std::string> cloud_sync_project_run(shell::AppHandle& app, const std::string& project,
                                                               const state::AppState& state,
                                                               db::DatabaseHandle& database, bool include_embeddings);

}  // namespace kestrune::commands::cloud
