#pragma once
// The bridge commands of the desktop: start and stop the server, status, pairing data, the
// paired devices, the desktop's permission answers and the kill switch; and the quick tunnel.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/remote_bridge/remote_bridge.h"
#include "records/records.h"
#include "state/question_owner.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::remote_bridge {

inline constexpr std::uint16_t kDefaultBridgePort = 9849;
inline constexpr std::uint64_t kPairingSeconds = 300;

struct BridgePortArgs {
  std::optional<std::uint16_t> port;
};
inline auto describe(records::For<BridgePortArgs> r) {
  return r.record("BridgePortArgs", r.defaulted("port", &BridgePortArgs::port));
}

// "allowNetwork": the user agreed, just now, to open the bridge to the local network; kept in the
// bridge settings, so that later starts need not ask again.
struct StartBridgeArgs {
  std::optional<std::uint16_t> port;
  std::optional<bool> allow_network;
};
inline auto describe(records::For<StartBridgeArgs> r) {
  return r.record("StartBridgeArgs", r.defaulted("port", &StartBridgeArgs::port),
                  r.defaulted("allowNetwork", &StartBridgeArgs::allow_network));
}

struct RemovePairedDeviceArgs {
  std::string device_id;
};
inline auto describe(records::For<RemovePairedDeviceArgs> r) {
  return r.record("RemovePairedDeviceArgs", r.required("deviceId", &RemovePairedDeviceArgs::device_id));
}

struct BridgePermissionArgs {
  std::string request_id;
  bool approved = false;
  bool remember = false;
};
inline auto describe(records::For<BridgePermissionArgs> r) {
  return r.record("BridgePermissionArgs", r.required("requestId", &BridgePermissionArgs::request_id),
                  r.required("approved", &BridgePermissionArgs::approved),
                  r.required("remember", &BridgePermissionArgs::remember));
}

struct BridgePairingData {
  std::string bridge_url;
  std::string pairing_code;
  std::string public_key;
  std::uint64_t expires_at = 0;
};
inline auto describe(records::For<BridgePairingData> r) {
  using R = BridgePairingData;
  return r.record("BridgePairingData", r.required("bridgeUrl", &R::bridge_url),
                  r.required("pairingCode", &R::pairing_code), r.required("publicKey", &R::public_key),
                  r.required("expiresAt", &R::expires_at));
}

struct BridgeStatus {
  bool running = false;
  std::optional<std::string> address;
  std::optional<std::string> lan_ip;
  std::optional<std::uint16_t> port;
  std::vector<ConnectedClient> connected_clients;
  records::usize paired_devices = 0;
  std::string kill_switch;
  // Whether the user agreed to open the bridge to the local network (asked before the first start).
  bool network_allowed = false;
};
inline auto describe(records::For<BridgeStatus> r) {
  using R = BridgeStatus;
  return r.record("BridgeStatus", r.required("running", &R::running), r.defaulted("address", &R::address),
                  r.defaulted("lanIp", &R::lan_ip), r.defaulted("port", &R::port),
                  r.required("connectedClients", &R::connected_clients),
                  r.required("pairedDevices", &R::paired_devices), r.required("killSwitch", &R::kill_switch),
                  r.required("networkAllowed", &R::network_allowed));
}

inline constexpr char kNetworkConsentNeeded[] = "opening the bridge to the local network needs the user's consent";

// Listens on every interface only once the user agreed (now, with `allow_network`, or before).
std::expected<std::string, std::string> start_remote_bridge(const std::shared_ptr<RemoteBridge>& bridge,
                                                            shell::AppHandle& app, std::optional<std::uint16_t> port,
                                                            std::optional<bool> allow_network = std::nullopt);
// Ends every connection and waits for the listener's thread, so nothing of the bridge runs after.
void stop_remote_bridge(RemoteBridge& bridge);
BridgeStatus get_bridge_status(RemoteBridge& bridge);
std::expected<BridgePairingData, std::string> get_pairing_data(RemoteBridge& bridge,
                                                               std::optional<std::uint16_t> port);
std::vector<PairedDevice> list_paired_devices(RemoteBridge& bridge);
// Removes the device and ends what it had: its sessions, and (with `app`) its runs as its Stop
// would, their questions closed with them and the page told to drop its waiting prompts.
std::expected<bool, std::string> remove_paired_device(RemoteBridge& bridge, const std::string& device_id,
                                                      shell::AppHandle* app = nullptr);
void bridge_permission_response(RemoteBridge& bridge, const BridgePermissionArgs& args);
// Puts a question of `device`'s run to that device's pairing ("agent.permission_request" with the
// question's event payload), remembering whose it is for the desktop's answer; the number of
// the pairing's sessions it was sent to.
std::size_t put_question(RemoteBridge& bridge, const state::DevicePairing& device, const std::string& request_id,
                         const std::string& payload_json);
void bridge_pause_agent(RemoteBridge& bridge, shell::AppHandle& app);
void bridge_resume_agent(RemoteBridge& bridge, shell::AppHandle& app);
void bridge_reset_kill_switch(RemoteBridge& bridge, shell::AppHandle& app);
void bridge_kill_agent(RemoteBridge& bridge, shell::AppHandle& app);

// The address this machine uses for outgoing traffic, found by connecting a UDP socket.
std::optional<std::string> lan_ip();

}  // namespace kestrune::commands::remote_bridge
