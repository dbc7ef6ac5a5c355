#include "commands/remote_bridge/bridge_commands.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "base/base64.h"
#include "base/logger.h"
#include "commands/auth/random_source.h"
#include "commands/remote_bridge/bridge_events.h"
#include "commands/remote_bridge/bridge_server.h"
#include "commands/remote_bridge/stranger_log.h"
#include "net/websocket_server.h"
#include "shell/app_handle.h"
#include "state/permission_channel.h"

namespace kestrune::commands::remote_bridge {
namespace {

constexpr char kLogTarget[] = "kestrune_lib::commands::remote_bridge";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

void emit(shell::AppHandle& app, const KillSwitchChange& change) { emit_bridge_event(app, kKillSwitch, change); }

std::string key_text(const std::array<std::uint8_t, 32>& bytes) {
  return base::base64url_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// While the quick tunnel's program runs (from its start until it ends or is stopped), the
// loopback peer it dials from names each client it forwards: cloudflared sends the client's own
// address in CF-Connecting-IP, so the per-address caps count the client, not the tunnel.
net::WsForwarding tunnel_forwarding(const std::shared_ptr<RemoteBridge>& bridge) {
  return {"127.0.0.1", "CF-Connecting-IP", [cell = bridge->tunnel_process] { return cell->get() != nullptr; }};
}

}  // namespace

std::optional<std::string> lan_ip() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  // Connecting a UDP socket sends nothing; it only makes the system pick the route.
  sockaddr_in outside{};
  outside.sin_family = AF_INET;
  outside.sin_port = htons(80);
  ::inet_pton(AF_INET, "8.8.8.8", &outside.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&outside), sizeof outside) != 0) return std::nullopt;
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

std::expected<std::string, std::string> start_remote_bridge(const std::shared_ptr<RemoteBridge>& bridge,
                                                            shell::AppHandle& app, std::optional<std::uint16_t> port,
                                                            std::optional<bool> allow_network) {
  // The running check and the storing of the new server are one step, so two starts cannot both pass.
  return bridge->server_task->write([&](std::shared_ptr<BridgeServer>& server) -> std::expected<std::string, std::string> {
    if (server) return std::unexpected(std::string("bridge is already running"));
    // Every interface means anyone on the local network, unencrypted: only with the user's yes.
    if (!bridge->settings->get().allow_network) {
      if (allow_network != true) return std::unexpected(std::string(kNetworkConsentNeeded));
      const BridgeSettings agreed{true};
      bridge->settings->set(agreed);
      if (auto saved = save_bridge_settings(bridge->settings_path, agreed); !saved)
        log()->warn("Bridge: the network consent is kept for this run only: {}", saved.error());
    }
    const std::uint16_t wanted = port.value_or(kDefaultBridgePort);
    auto listener = net::WebSocketServer::bind("0.0.0.0", wanted);
    if (!listener) return std::unexpected(listener.error());
    bridge->bound_addr->set(BoundAddress{"0.0.0.0", (*listener)->port()});
    const std::string url = "ws://" + lan_ip().value_or("127.0.0.1") + ":" + std::to_string(wanted);
    auto channel = std::make_shared<BroadcastChannel>();
    bridge->broadcast_tx->set(channel);
    log()->info("Remote bridge WebSocket server listening on {}", (*listener)->local_address());
    auto app_share = app.shared_from_this();
    const SessionOptions options{bridge->first_frame_limit};
    (*listener)->serve({
        .on_connection =
            [bridge, app_share, channel, options](std::shared_ptr<net::WebSocketServerConnection> connection) {
              log_stranger(spdlog::level::info, "Bridge: new connection from {}", connection->peer());
              bridge_client_session(std::move(connection), bridge, app_share, channel, options);
            },
        .on_handshake_error =
            [](const std::string& peer, const std::string& error) {
              log_stranger(spdlog::level::warn, "Bridge WS handshake failed from {}: {}", peer, error);
            },
        .on_accept_error = [](const std::string& error) { log()->warn("Bridge accept error: {}", error); },
    }, bridge->connection_limits, tunnel_forwarding(bridge));
    server = std::make_shared<BridgeServer>(BridgeServer{std::move(*listener), channel});
    // A question of a device's run is put to that device, by the channel that knows whose it is.
    if (auto permissions = app.state<state::PermissionChannel>()) {
      permissions->set_device_courier([weak = std::weak_ptr<RemoteBridge>(bridge)](
                                          const state::QuestionOwner& owner, const std::string& request_id,
                                          const std::string& payload_json) {
        if (auto held = weak.lock(); held && owner.device_id)
          put_question(*held, {*owner.device_id, owner.pairing}, request_id, payload_json);
      });
    }
    log()->info("Remote bridge started on {}", url);
    return url;
  });
}

void stop_remote_bridge(RemoteBridge& bridge) {
  std::shared_ptr<BridgeServer> server;
  bridge.server_task->write([&](auto& held) { server = std::move(held); });
  if (server) {
    server->listener->stop();
    log()->info("Remote bridge stopped");
  }
  bridge.bound_addr->set(std::nullopt);
  bridge.broadcast_tx->set(nullptr);
  bridge.clients->set({});
  // Sessions end with the bridge: none stays open unlisted, and the listener's thread is over
  // when this returns (a process that exits next frees what its handlers use).
  end_sessions(bridge, std::nullopt);
  if (server) server->listener->shutdown();
  bridge.questions->set({});
}

BridgeStatus get_bridge_status(RemoteBridge& bridge) {
  BridgeStatus status;
  status.running = bridge.server_task->read([](const auto& server) { return server != nullptr; });
  status.network_allowed = bridge.settings->get().allow_network;
  bridge.bound_addr->read([&](const std::optional<BoundAddress>& bound) {
    status.connected_clients = bridge.clients->get();
    status.paired_devices = bridge.keystore->read([](const BridgeKeyStore& k) { return k.devices.size(); });
    status.kill_switch = kill_switch_name(bridge.kill_switch->load());
    if (bound) {
      status.lan_ip = lan_ip();
      status.address = bound->ip + ":" + std::to_string(bound->port);
      status.port = bound->port;
    }
    return 0;
  });
  return status;
}

std::expected<BridgePairingData, std::string> get_pairing_data(RemoteBridge& bridge,
                                                               std::optional<std::uint16_t> port) {
  std::array<std::uint8_t, 32> code_bytes{};
  if (auto filled = auth::os_random(code_bytes); !filled) {
    return std::unexpected("random source failed: " + filled.error());
  }
  const std::string code = key_text(code_bytes);
  const std::uint64_t expires_at = static_cast<std::uint64_t>(unix_now()) + kPairingSeconds;
  bridge.pending_pairing->set(PendingPairing{code, expires_at});
  const std::string public_key =
      bridge.keystore->read([](const BridgeKeyStore& k) { return key_text(k.signing_key.public_key); });
  const auto bound = bridge.bound_addr->get();
  const std::uint16_t chosen = bound ? bound->port : port.value_or(kDefaultBridgePort);
  log()->info("Bridge: generated pairing data (expires in {}s)", kPairingSeconds);
  return BridgePairingData{"ws://" + lan_ip().value_or("127.0.0.1") + ":" + std::to_string(chosen), code, public_key,
                           expires_at};
}

std::vector<PairedDevice> list_paired_devices(RemoteBridge& bridge) {
  return bridge.keystore->read([](const BridgeKeyStore& k) { return k.devices; });
}

std::expected<bool, std::string> remove_paired_device(RemoteBridge& bridge, const std::string& device_id,
                                                      shell::AppHandle* app) {
  std::vector<std::string> pairings;
  auto removed = bridge.keystore->write([&](BridgeKeyStore& keystore) -> std::expected<bool, std::string> {
    for (const auto& d : keystore.devices)
      if (d.device_id == device_id) pairings.push_back(pairing_of(d));
    const auto before = keystore.devices.size();
    std::erase_if(keystore.devices, [&](const PairedDevice& d) { return d.device_id == device_id; });
    if (keystore.devices.size() == before) return false;
    if (auto saved = save_bridge_keystore(keystore); !saved) return std::unexpected(saved.error());
    return true;
  });
  // Removed is removed even when the file kept it: the device keeps no open session, and its
  // runs end as at its Stop, withdrawing their questions, so that nothing it started waits for
  // an answer a later pairing under the same id could give.
  if (!pairings.empty()) {
    end_sessions(bridge, device_id);
    auto permissions = app ? app->state<state::PermissionChannel>() : nullptr;
    for (const auto& pairing : pairings) {
      if (permissions) permissions->runs().end_device(state::OwnerKind::bridge, {device_id, pairing});
      drop_questions(bridge, pairing);
    }
    if (app) emit_bridge_event(*app, kAgentCancel, nlohmann::json{{"deviceId", device_id}});
  }
  return removed;
}

void bridge_permission_response(RemoteBridge& bridge, const BridgePermissionArgs& args) {
  // The answer goes to the pairing the question was put to, and to no other.
  if (auto pairing = take_question(bridge, args.request_id, std::nullopt)) {
    send_to_pairing(bridge, *pairing,
                   bridge_message_text({"agent.permission_response",
                                        {{"approved", args.approved}, {"request_id", args.request_id}}}));
  }
  log()->info("Bridge: permission {} {}", args.request_id, args.approved ? "approved" : "denied");
}

std::size_t put_question(RemoteBridge& bridge, const state::DevicePairing& device, const std::string& request_id,
                         const std::string& payload_json) {
  if (device.pairing.empty()) return 0;
  bridge.questions->write([&](std::deque<DeviceQuestion>& questions) {
    std::erase_if(questions,
                  [&](const DeviceQuestion& q) { return q.request_id == request_id && q.pairing == device.pairing; });
    questions.push_back({request_id, device.pairing});
    if (questions.size() > kDeviceQuestionRoom) questions.pop_front();
    return 0;
  });
  auto payload = nlohmann::json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) payload = nlohmann::json::object();
  return send_to_pairing(bridge, device.pairing, bridge_message_text({"agent.permission_request", std::move(payload)}));
}

void bridge_pause_agent(RemoteBridge& bridge, shell::AppHandle& app) {
  bridge.kill_switch->exchange(1);
  bridge.killed_from_desktop->store(false);
  emit(app, {std::nullopt, "desktop", "paused"});
  log()->info("Bridge: agent paused");
}

void bridge_resume_agent(RemoteBridge& bridge, shell::AppHandle& app) {
  bridge.kill_switch->exchange(0);
  bridge.killed_from_desktop->store(false);
  emit(app, {std::nullopt, "desktop", "active"});
  log()->info("Bridge: agent resumed");
}

void bridge_reset_kill_switch(RemoteBridge& bridge, shell::AppHandle& app) {
  bridge.kill_switch->exchange(0);
  bridge.killed_from_desktop->store(false);
  emit(app, {"reset", "desktop", "active"});
  log()->info("Bridge: kill switch reset");
}

void bridge_kill_agent(RemoteBridge& bridge, shell::AppHandle& app) {
  bridge.killed_from_desktop->store(true);
  bridge.kill_switch->exchange(2);
  emit(app, {std::nullopt, "desktop", "killed"});
  broadcast(bridge, {"kill.broadcast", {{"by", "desktop"}, {"state", "killed"}}});
  log()->info("Bridge: kill switch activated from desktop");
}

}  // namespace kestrune::commands::remote_bridge
