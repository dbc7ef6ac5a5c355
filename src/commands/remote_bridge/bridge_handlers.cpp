// The bridge commands' handlers.
#include "commands/remote_bridge/bridge_command_table.h"
#include "commands/remote_bridge/bridge_commands.h"
#include "commands/remote_bridge/bridge_tunnel.h"
#include "shell/app_handle.h"
#include "shell/bind.h"

namespace kestrune::commands::remote_bridge {

const shell::Command start_remote_bridge_command =
    shell::bind<[](const StartBridgeArgs& args, [[maybe_unused]] RemoteBridge& bridge, shell::AppHandle& app) {
      return start_remote_bridge(app.state<RemoteBridge>(), app, args.port, args.allow_network);
    }>;
const shell::Command stop_remote_bridge_command =
    shell::bind<[](RemoteBridge& bridge) { stop_remote_bridge(bridge); }>;
const shell::Command get_bridge_status_command =
    shell::bind<[](RemoteBridge& bridge) { return get_bridge_status(bridge); }>;
const shell::Command get_pairing_data_command = shell::bind<[](const BridgePortArgs& args, RemoteBridge& bridge) {
  return get_pairing_data(bridge, args.port);
}>;
const shell::Command list_paired_devices_command =
    shell::bind<[](RemoteBridge& bridge) { return list_paired_devices(bridge); }>;
const shell::Command remove_paired_device_command =
    shell::bind<[](const RemovePairedDeviceArgs& args, RemoteBridge& bridge, shell::AppHandle& app) {
      return remove_paired_device(bridge, args.device_id, &app);
    }>;
const shell::Command bridge_permission_response_command =
    shell::bind<[](const BridgePermissionArgs& args, RemoteBridge& bridge) {
      bridge_permission_response(bridge, args);
    }>;
const shell::Command bridge_pause_agent_command =
    shell::bind<[](RemoteBridge& bridge, shell::AppHandle& app) { bridge_pause_agent(bridge, app); }>;
const shell::Command bridge_resume_agent_command =
    shell::bind<[](RemoteBridge& bridge, shell::AppHandle& app) { bridge_resume_agent(bridge, app); }>;
const shell::Command bridge_reset_kill_switch_command =
    shell::bind<[](RemoteBridge& bridge, shell::AppHandle& app) { bridge_reset_kill_switch(bridge, app); }>;
const shell::Command bridge_kill_agent_command =
    shell::bind<[](RemoteBridge& bridge, shell::AppHandle& app) { bridge_kill_agent(bridge, app); }>;

const shell::Command bridge_start_tunnel_command =
    shell::bind<[](RemoteBridge& bridge) { return bridge_start_tunnel(bridge); }>;
const shell::Command bridge_get_tunnel_url_command =
    shell::bind<[](RemoteBridge& bridge) { return bridge_get_tunnel_url(bridge); }>;
const shell::Command bridge_stop_tunnel_command =
    shell::bind<[](RemoteBridge& bridge) { bridge_stop_tunnel(bridge); }>;
const shell::Command bridge_check_tunnel_command = shell::bind<[] { return bridge_check_tunnel(); }>;

}  // namespace kestrune::commands::remote_bridge
