#pragma once
// The remote bridge's run-time state, built once at start-up and managed as `bridge`, and its
// keystore: the Ed25519 signing key and the paired devices in ".krn-bridge/keystore.json" of HOME.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/remote_bridge/bridge_keys.h"
#include "commands/remote_bridge/bridge_records.h"
#include "net/websocket_server.h"
#include "runtime/cell.h"

namespace kestrune::process {
class PipedChild;
}
namespace kestrune::commands::remote_bridge {

struct BridgeServer;
class BroadcastChannel;

struct OpenSession {
  std::string device_id;
  std::string pairing;  // pairing_of the stored device it logged in as
  std::weak_ptr<net::WebSocketServerConnection> connection;
};

struct BridgeKeyStore {
  std::vector<PairedDevice> devices;
  std::filesystem::path path;
  SigningKey signing_key;
};

struct PendingPairing {
  std::string code;
  std::uint64_t expires_at = 0;
};

// A permission question the desktop put to one device's pairing; only that pairing may answer
// it, and the desktop's answer goes to it alone.
struct DeviceQuestion {
  std::string request_id;
  std::string pairing;
};
inline constexpr std::size_t kDeviceQuestionRoom = 256;

// The listener's address, kept as its parts so the status can show them apart.
struct BoundAddress {
  std::string ip;
  std::uint16_t port = 0;
};

enum class KillSwitchState : std::uint8_t { active = 0, paused = 1, killed = 2 };

struct RemoteBridge {
  static constexpr std::string_view kStateKey = "bridge";

  runtime::SharedCell<BridgeKeyStore> keystore;
  std::shared_ptr<std::atomic<std::uint8_t>> kill_switch = std::make_shared<std::atomic<std::uint8_t>>(0);
  runtime::SharedCell<std::vector<ConnectedClient>> clients = runtime::make_cell<std::vector<ConnectedClient>>();
  runtime::SharedCell<std::optional<PendingPairing>> pending_pairing =
      runtime::make_cell<std::optional<PendingPairing>>();
  runtime::SharedCell<std::shared_ptr<BridgeServer>> server_task = runtime::make_cell<std::shared_ptr<BridgeServer>>();
  runtime::SharedCell<std::optional<BoundAddress>> bound_addr = runtime::make_cell<std::optional<BoundAddress>>();
  runtime::SharedCell<std::shared_ptr<BroadcastChannel>> broadcast_tx =
      runtime::make_cell<std::shared_ptr<BroadcastChannel>>();
  runtime::SharedCell<std::shared_ptr<process::PipedChild>> tunnel_process =
      runtime::make_cell<std::shared_ptr<process::PipedChild>>();
  runtime::TextSlot tunnel_url = runtime::make_cell<std::optional<std::string>>();

  // Beyond the nine: the open sessions, so that a removal or a stop can end them, and whether
  // the kill now in force was ordered from the desktop (only the desktop may lift that one).
  runtime::SharedCell<std::vector<OpenSession>> sessions = runtime::make_cell<std::vector<OpenSession>>();
  std::shared_ptr<std::atomic<bool>> killed_from_desktop = std::make_shared<std::atomic<bool>>(false);
  // How long a new connection has for its first frame; tests shorten it.
  std::chrono::milliseconds first_frame_limit{10'000};
  // What the listener allows strangers (connections, the upgrade's time, the first message's
  // size); tests shorten them.
  net::WsServerLimits connection_limits;
  // The questions put to devices, oldest first, at most kDeviceQuestionRoom.
  runtime::SharedCell<std::deque<DeviceQuestion>> questions = runtime::make_cell<std::deque<DeviceQuestion>>();
  // The bridge settings and their file (".krn-bridge/settings.json" of HOME).
  runtime::SharedCell<BridgeSettings> settings = runtime::make_cell<BridgeSettings>();
  std::filesystem::path settings_path;
  // How long a tunnel start waits for cloudflared's URL.
  std::chrono::milliseconds tunnel_url_limit{30'000};

  // Loads or creates the keystore; on its error builds nothing.
  static std::expected<std::shared_ptr<RemoteBridge>, std::string> create();
};

// `home` is the value of HOME (nothing when unset or not UTF-8). A file that exists but does not
// read, parse or decode is reported and left as it is.
std::expected<BridgeKeyStore, std::string> load_bridge_keystore(const std::optional<std::string>& home);
std::expected<BridgeKeyStore, std::string> load_bridge_keystore();
// Removes the temporary files that saves of the keystore or the settings, cut short by a run that
// has ended, left in the bridge's folder ($HOME/.krn-bridge).
void sweep_stale_files();

// Writes the whole keystore to its path (mode 0600, replaced atomically). Callers hold the
// keystore's write lock.
std::expected<void, std::string> save_bridge_keystore(const BridgeKeyStore& keystore);

// The settings beside the keystore file; defaults when the file is missing or unreadable.
BridgeSettings load_bridge_settings(const std::filesystem::path& path);
// Written atomically, mode 0600.
std::expected<void, std::string> save_bridge_settings(const std::filesystem::path& path, const BridgeSettings& settings);

// What the device's runs and questions belong to: its pairing id, or for a device paired before
// pairings had ids, that pairing's device id and time (no later pairing is without an id).
std::string pairing_of(const PairedDevice& device);

// Drops every device with the same id, appends the new one and saves; the list keeps the change
// when the save fails.
std::expected<void, std::string> add_paired_device(BridgeKeyStore& keystore, PairedDevice device);

}  // namespace kestrune::commands::remote_bridge
