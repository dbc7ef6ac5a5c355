#pragma once
// Single text files moved between the user's devices through the cloud database: one record
// per file in the table `transfer` of the database "file_sync".

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/app_state.h"
#include "records/records.h"

namespace kestrune::commands::cloud {

// The largest content a push accepts, in bytes: the whole file travels in one message, and the
// cloud server refuses WebSocket messages much larger than this.
inline constexpr std::size_t kMaxTransferBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kTransferListLimit = 200;

// The new record's id ("transfer:unknown" when the database names none).
std::expected<std::string, std::string> cloud_push_file(const state::AppState& state, const std::string& path,
                                                        const std::string& content,
                                                        const std::optional<std::string>& session_id);
// The same for the agent's file-push tool, with its own not-connected text.
std::expected<std::string, std::string> cloud_push_file_run(const state::AppState& state, const std::string& path,
                                                            const std::string& content,
                                                            const std::optional<std::string>& session_id);

// Unpulled transfers, newest first, at most 200, without their contents.
std::expected<std::vector<nlohmann::json>, std::string> cloud_list_transfers(const state::AppState& state);

// Writes the transfer's content to `local_path` (folders made as needed), then marks it pulled:
// "Saved {} bytes to {}".
std::expected<std::string, std::string> cloud_fetch_transfer(const state::AppState& state,
                                                             const std::string& transfer_id,
                                                             const std::string& local_path);

std::expected<void, std::string> cloud_delete_transfer(const state::AppState& state, const std::string& transfer_id);

// The key of a transfer id after the quotes and backticks that callers add are removed; nothing
// when the id names a record outside the `transfer` table.
std::optional<std::string> transfer_key(const std::string& transfer_id);

// A pushed file as its `transfer` record holds it; the store adds the time and the pulled flag.
struct TransferRow {
  std::string path;
  std::string content;
  std::int64_t size = 0;
  std::optional<std::string> session_id;  // none stores no value (NONE), not NULL
  std::string device;
};
inline auto describe(records::For<TransferRow> r) {
  return r.record("TransferRow", r.required("path", &TransferRow::path), r.required("content", &TransferRow::content),
                  r.required("size", &TransferRow::size), r.optional("session_id", &TransferRow::session_id),
                  r.required("device", &TransferRow::device));
}

}  // namespace kestrune::commands::cloud
