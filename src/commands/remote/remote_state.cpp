#include "commands/remote/remote_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/atomic_file.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "tools/project_paths.h"
#include "tx_brivel_core/session.h"

namespace kestrune::commands::remote {
namespace fs = std::filesystem;
namespace brivel = tx_brivel_core;
namespace {

// Only one first call builds the session; the others find it.
std::mutex setup_mutex;

std::optional<fs::path> brivel_folder(state::AppState& state) {
  auto data = state.app_data_dir ? state.app_data_dir->get() : std::nullopt;
  if (!data || data->empty()) return std::nullopt;
  return fs::path(*data) / ".kestrune" / "brivel";
}

// The folders on the way, the last one owner-only.
std::expected<void, std::string> make_private_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return {};
}

}  // namespace

std::optional<fs::path> identity_path(state::AppState& state) {
  auto folder = brivel_folder(state);
  if (!folder) return std::nullopt;
  return *folder / "identity.json";
}

std::optional<fs::path> handled_ids_path(state::AppState& state) {
  auto folder = brivel_folder(state);
  if (!folder) return std::nullopt;
  return *folder / "handled" / "frames.sqlite";
}

std::string new_display_name() {
  if (auto host = base::utf8_env("HOSTNAME")) return *host;
  if (auto user = base::utf8_env("USER")) return *user + "'s device";
  return "Device";
}

std::string relay_endpoint() {
  if (auto url = base::utf8_env("BRIVEL_RELAY_URL")) return *url;
  return std::string(kDefaultRelayUrl);
}

std::expected<void, std::string> load_brivel_identity(state::AppState& state) {
  if (state.brivel_session->get()) return {};
  std::lock_guard lock(setup_mutex);
  if (state.brivel_session->get()) return {};
  // Never the sandbox or the working folder: the secret stays in the user's own data folder.
  auto path = identity_path(state);
  if (!path) return std::unexpected(std::string("Failed to load identity: no application data folder"));
  if (auto made = make_private_folder(path->parent_path()); !made) {
    return std::unexpected("Failed to load identity: " + brivel::BrivelError::io(made.error()).display());
  }
  auto identity = brivel::IdentityFile::load_or_create(*path, new_display_name());
  if (!identity) return std::unexpected("Failed to load identity: " + identity.error().display());
  auto shared_identity = std::make_shared<const brivel::Identity>(std::move(*identity));
  auto session = std::make_shared<brivel::BrivelSession>(shared_identity, relay_endpoint());
  if (auto peer = state.brivel_peer->get()) session->set_paired_peer(*peer);
  state.brivel_identity->set(shared_identity);
  state.brivel_session->set(std::move(session));
  return {};
}

std::expected<std::shared_ptr<brivel::BrivelSession>, std::string> lock_remote_state(state::AppState& state) {
  auto session = state.brivel_session->get();
  if (!session) return std::unexpected(std::string(kNotInitialized));
  return session;
}

BrivelStatus brivel_status_snapshot(state::AppState& state) {
  BrivelStatus status;
  status.replay_guard = state.brivel_replay_warning->get();
  auto session = state.brivel_session->get();
  if (!session) {
    status.state = "uninitialized";
    return status;
  }
  const auto current = session->state();
  status.state = std::string(brivel::session_state_name(current));
  const auto& identity = session->identity();
  status.device_id = brivel::hex_encode(identity.device_id);
  status.device_name = identity.display_name;
  status.relay_url = session->relay_url();
  if (auto peer = session->paired_peer()) {
    status.paired_device = brivel::hex_encode(peer->device_id);
    status.paired_name = peer->name;
  }
  if (current == brivel::SessionState::Connected) {
    status.transport = std::string(brivel::transport_kind_name(brivel::TransportKind::WebSocket));
  }
  if (auto reconnection = session->reconnection()) {
    const auto left = std::chrono::ceil<std::chrono::seconds>(reconnection->at - std::chrono::steady_clock::now());
    status.reconnect_in = std::max<std::int64_t>(0, left.count());
  }
  return status;
}

std::string serialize_brivel_status(const BrivelStatus& status) { return records::to_text(status); }

std::optional<fs::path> remote_folder(state::AppState& state) {
  auto folder = brivel_folder(state);
  if (!folder) return std::nullopt;
  std::ifstream in(*folder / "settings.json");
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  auto settings = records::from_text<RemoteSettings>(text.str());
  if (!settings || !settings->remote_folder || settings->remote_folder->empty()) return std::nullopt;
  return fs::path(*settings->remote_folder);
}

std::expected<BrivelRemoteFolder, std::string> set_remote_folder(state::AppState& state,
                                                                 const std::optional<std::string>& folder) {
  auto settings_folder = brivel_folder(state);
  if (!settings_folder) return std::unexpected(std::string("No application data folder"));
  RemoteSettings settings;
  if (folder && !folder->empty()) {
    std::error_code error;
    auto real = fs::canonical(fs::path(*folder), error);
    if (error || !fs::is_directory(real, error)) return std::unexpected("Not a folder: " + *folder);
    settings.remote_folder = real.string();
  }
  if (auto made = make_private_folder(*settings_folder); !made) return std::unexpected(made.error());
  if (auto written = base::write_file_atomically(*settings_folder / "settings.json", records::to_text(settings));
      !written) {
    return std::unexpected(written.error());
  }
  return BrivelRemoteFolder{settings.remote_folder};
}

std::expected<std::string, std::string> remote_work_folder(state::AppState& state, std::string_view requested) {
  auto allowed = remote_folder(state);
  if (!allowed) return std::unexpected(std::string(kRemoteWorkOff));
  if (requested.empty()) return allowed->string();
  fs::path path(requested);
  if (path.is_relative()) path = *allowed / path;
  auto confined = agent::tools::confine_path(path, *allowed);
  if (!confined) return std::unexpected(confined.error());
  return confined->string();
}

}  // namespace kestrune::commands::remote
