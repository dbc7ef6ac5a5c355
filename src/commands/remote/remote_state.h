#pragma once
// The relay session's set-up and the reads every relay command shares: the identity (under the
// application data folder only), the one session in AppState, its status, and the folder the
// user allowed for remote work.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/remote/remote_records.h"
#include "state/app_state.h"

namespace kestrune::commands::remote {

inline constexpr std::string_view kNotInitialized = "Brivel session not initialized. Call brivel_init first.";
inline constexpr std::string_view kRemoteWorkOff = "Remote work is not enabled";
// The maker's relay, used when BRIVEL_RELAY_URL is not set.
inline constexpr std::string_view kDefaultRelayUrl = "wss://relay.trellion.ai";

// "{data folder}/.kestrune/brivel/identity.json"; none without a data folder.
std::optional<std::filesystem::path> identity_path(state::AppState& state);
// "{data folder}/.kestrune/brivel/handled/frames.sqlite", the store of what the paired device had
// handled here (handled_ids.h); none without a data folder.
std::optional<std::filesystem::path> handled_ids_path(state::AppState& state);
// HOSTNAME, else "{USER}'s device", else "Device".
std::string new_display_name();
std::string relay_endpoint();

// Makes sure AppState holds the session: loads or creates the identity and builds the session,
// carrying over a remembered pairing. Answers "Failed to load identity: {}" when that fails.
std::expected<void, std::string> load_brivel_identity(state::AppState& state);
std::expected<std::shared_ptr<tx_brivel_core::BrivelSession>, std::string> lock_remote_state(state::AppState& state);

BrivelStatus brivel_status_snapshot(state::AppState& state);
std::string serialize_brivel_status(const BrivelStatus& status);

// The folder allowed for remote work, kept in "{data folder}/.kestrune/brivel/settings.json".
std::optional<std::filesystem::path> remote_folder(state::AppState& state);
std::expected<BrivelRemoteFolder, std::string> set_remote_folder(state::AppState& state,
                                                                 const std::optional<std::string>& folder);

// Where a paired device's task or tool runs: its own folder when that lies inside the allowed
// folder, else the allowed folder itself; "Remote work is not enabled" without one.
std::expected<std::string, std::string> remote_work_folder(state::AppState& state, std::string_view requested);

}  // namespace kestrune::commands::remote
