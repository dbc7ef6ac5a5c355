#include "commands/remote/remote_commands.h"

#include "base/logger.h"
#include "commands/remote/remote_listener.h"
#include "commands/remote/remote_state.h"
#include "shell/app_handle.h"
#include "tx_brivel_core/codes.h"
#include "tx_brivel_core/session.h"

namespace kestrune::commands::remote {
namespace brivel = tx_brivel_core;
namespace {

auto log() { return base::logger_for("kestrune_lib::commands::remote"); }

}  // namespace

std::expected<BrivelStatus, std::string> brivel_connect(state::AppState& state,
                                                        std::shared_ptr<state::PermissionChannel> channel,
                                                        shell::AppHandle& app) {
  if (auto loaded = load_brivel_identity(state); !loaded) return std::unexpected(loaded.error());
  auto session = lock_remote_state(state);
  if (!session) return std::unexpected(session.error());
  // A listener of an earlier connect would read the same queue: it ends first.
  state.brivel_connected->set(false);
  stop_brivel_listener(state);
  if (auto connected = (*session)->connect(); !connected) {
    return std::unexpected("Connection failed: " + connected.error().display());
  }
  state.brivel_connected->set(true);
  state.brivel_listener->set(start_brivel_listener(app.shared_from_this(), std::move(channel)));
  shell::emit(app, kConnected, RelayNotice{});
  return brivel_status_snapshot(state);
}

std::expected<BrivelStatus, std::string> brivel_pair_accept(state::AppState& state, const std::string& qr_json) {
  if (auto loaded = load_brivel_identity(state); !loaded) return std::unexpected(loaded.error());
  auto session = lock_remote_state(state);
  if (!session) return std::unexpected(session.error());
  auto data = brivel::QrPairingData::deserialize_json(qr_json);
  if (!data) return std::unexpected("Invalid QR data: " + brivel::BrivelError::json(data.error()).display());
  if (auto accepted = (*session)->accept_pairing(*data); !accepted) {
    return std::unexpected("Pairing failed: " + accepted.error().display());
  }
  if (auto peer = (*session)->paired_peer()) {
    state.brivel_peer->set(std::make_shared<const brivel::PairedPeer>(std::move(*peer)));
  }
  log()->info("Brivel: pairing accepted from {}", data->name);
  return brivel_status_snapshot(state);
}

void brivel_disconnect(state::AppState& state, shell::AppHandle& app) {
  state.brivel_connected->set(false);
  stop_brivel_listener(state);
  if (auto session = state.brivel_session->get()) (void)session->disconnect();
  shell::emit(app, kDisconnected, RelayNotice{});
  log()->info("Brivel: disconnected");
}

void brivel_unpair(state::AppState& state, shell::AppHandle& app) {
  state.brivel_connected->set(false);
  stop_brivel_listener(state);
  if (auto session = state.brivel_session->get()) session->unpair();
  state.brivel_peer->set(nullptr);
  shell::emit(app, kUnpaired, RelayNotice{});
  log()->info("Brivel: device unpaired");
}

std::expected<BrivelStatus, std::string> brivel_init(state::AppState& state) {
  if (auto loaded = load_brivel_identity(state); !loaded) return std::unexpected(loaded.error());
  return brivel_status_snapshot(state);
}

std::expected<BrivelPairingInfo, std::string> brivel_pair_generate(state::AppState& state) {
  if (auto loaded = load_brivel_identity(state); !loaded) return std::unexpected(loaded.error());
  auto session = lock_remote_state(state);
  if (!session) return std::unexpected(session.error());
  const auto& identity = (*session)->identity();
  auto data = brivel::QrPairingData::make(identity.device_id, identity.keys.public_key, (*session)->relay_url(),
                                          identity.display_name);
  auto svg = brivel::render_qr_svg(data);
  if (!svg) return std::unexpected("Failed to render QR code: " + svg.error());
  return BrivelPairingInfo{data.to_json(), std::move(*svg), identity.display_name};
}

BrivelStatus brivel_status(state::AppState& state) { return brivel_status_snapshot(state); }

std::expected<void, std::string> brivel_send(state::AppState& state, const nlohmann::json& message) {
  auto session = lock_remote_state(state);
  if (!session) return std::unexpected(session.error());
  auto decoded = brivel::AgentMessage::from_value(message);
  if (!decoded) return std::unexpected("Invalid message: " + decoded.error());
  if (auto sent = (*session)->send_message(*decoded); !sent) return std::unexpected("Send failed: " + sent.error().display());
  return {};
}

}  // namespace kestrune::commands::remote
