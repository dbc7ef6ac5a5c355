#pragma once
// The SSH connection of one terminal, on libssh: the instance's key, the host key it showed
// first, a pseudo-terminal and the login shell; then the I/O bridge that alone drives it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/compute_ssh/ssh_keys.h"
#include "commands/compute_ssh/ssh_session.h"
#include "shell/command_args.h"

namespace kestrune::commands::compute_ssh {

struct SshSettings {
  std::uint16_t port = 22;  // KESTRUNE_COMPUTE_SSH_PORT when set
  // The account logged in to; a test sshd on loopback lets in only the user it runs as
  // (KESTRUNE_COMPUTE_SSH_USER when set).
  std::string user = "kestrune";
  std::chrono::milliseconds key_install_pause{2'000};
  std::chrono::seconds timeout{30};            // each blocking step of the library
  std::chrono::seconds keepalive_interval{15};  // also the TCP keep-alive probes' spacing
  int keepalive_misses = 3;
};
SshSettings ssh_settings();
void set_ssh_settings(SshSettings settings);

inline constexpr std::string_view kSshEndMarker = "\r\n[SSH session ended]\r\n";

// Connects, authenticates with the pair's private key, asks for an "xterm-256color" terminal of
// cols × rows and the login shell, and starts the bridge. The host key is checked against the
// one the instance showed first (kept in `keys_dir`); the first one is trusted and kept.
std::expected<std::shared_ptr<SshInputQueue>, std::string> ssh_connect(
    const std::string& host, std::uint16_t port, const std::string& user, const std::filesystem::path& keys_dir,
    const std::string& instance_id, const InstanceKeyPair& pair, shell::ChannelSender output,
    std::shared_ptr<SshOutputBuffer> buffer, std::uint32_t cols, std::uint32_t rows);

}  // namespace kestrune::commands::compute_ssh
