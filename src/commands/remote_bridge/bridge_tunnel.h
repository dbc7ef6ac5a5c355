#pragma once
// The quick tunnel: Cloudflare's `cloudflared` run against the bridge's port, whose public URL
// it prints on standard error.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/remote_bridge/remote_bridge.h"

namespace kestrune::commands::remote_bridge {

// The first candidate whose "--version" exits with status 0.
std::optional<std::string> find_cloudflared();
// The quick-tunnel URL in one line of cloudflared's output.
std::optional<std::string> parse_tunnel_url(std::string_view line);

std::expected<std::string, std::string> bridge_start_tunnel(RemoteBridge& bridge);
std::optional<std::string> bridge_get_tunnel_url(RemoteBridge& bridge);
void bridge_stop_tunnel(RemoteBridge& bridge);
bool bridge_check_tunnel();

}  // namespace kestrune::commands::remote_bridge
