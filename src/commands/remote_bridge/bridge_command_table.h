#pragma once
// The remote bridge's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::remote_bridge {

extern const shell::Command start_remote_bridge_command, stop_remote_bridge_command, get_bridge_status_command,
    get_pairing_data_command, list_paired_devices_command, remove_paired_device_command,
    bridge_permission_response_command, bridge_pause_agent_command, bridge_resume_agent_command,
    bridge_reset_kill_switch_command, bridge_kill_agent_command, bridge_start_tunnel_command,
    bridge_get_tunnel_url_command, bridge_stop_tunnel_command, bridge_check_tunnel_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"bridge_check_tunnel", shell::Kind::Async, &bridge_check_tunnel_command},
    {"bridge_get_tunnel_url", shell::Kind::Async, &bridge_get_tunnel_url_command},
    {"bridge_kill_agent", shell::Kind::Async, &bridge_kill_agent_command},
    {"bridge_pause_agent", shell::Kind::Async, &bridge_pause_agent_command},
    {"bridge_permission_response", shell::Kind::Async, &bridge_permission_response_command},
    {"bridge_reset_kill_switch", shell::Kind::Async, &bridge_reset_kill_switch_command},
    {"bridge_resume_agent", shell::Kind::Async, &bridge_resume_agent_command},
    {"bridge_start_tunnel", shell::Kind::Async, &bridge_start_tunnel_command},
    {"bridge_stop_tunnel", shell::Kind::Async, &bridge_stop_tunnel_command},
    {"get_bridge_status", shell::Kind::Async, &get_bridge_status_command},
    {"get_pairing_data", shell::Kind::Async, &get_pairing_data_command},
    {"list_paired_devices", shell::Kind::Async, &list_paired_devices_command},
    {"remove_paired_device", shell::Kind::Async, &remove_paired_device_command},
    {"start_remote_bridge", shell::Kind::Async, &start_remote_bridge_command},
    {"stop_remote_bridge", shell::Kind::Async, &stop_remote_bridge_command},
};

}  // namespace kestrune::commands::remote_bridge
