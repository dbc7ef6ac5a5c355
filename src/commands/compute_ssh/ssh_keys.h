#pragma once
// One Ed25519 key pair per compute instance, made by the system's ssh-keygen and kept in
// "<application data folder>/.kestrune/compute/ssh" (owner-only) as "<id>_ed25519" and
// "<id>_ed25519.pub", beside the host key each instance showed on its first connection.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::compute_ssh {

struct InstanceKeyPair {
  std::filesystem::path private_key_path;
  std::string public_key;
};

// An id usable as part of one file name: not empty, ".", "..", and without "/" or NUL.
bool valid_instance_id(std::string_view instance_id);

// The key folder (not made), or "No application data folder for SSH keys".
std::expected<std::filesystem::path, std::string> compute_keys_dir(const state::AppState& state);

// Loads an existing pair: the public key exactly as the file holds it.
std::expected<InstanceKeyPair, std::string> ensure_instance_key(const state::AppState& state,
                                                                const std::string& instance_id);

// Makes a new pair in place of any old one: ssh-keygen -t ed25519 -f <key> -N "" -C kestrune-<id>.
// The public key comes back trimmed.
std::expected<InstanceKeyPair, std::string> ssh_keygen(const state::AppState& state, const std::string& instance_id);

// Deletes the instance's two key files and the host key it showed; every failure is ignored.
void remove_instance_keys(const state::AppState& state, const std::string& instance_id);

// The existing pair's public key, else a new pair's: the body of compute_ssh_keygen.
std::expected<std::string, std::string> compute_ssh_keygen(const state::AppState& state,
                                                           const std::string& instance_id);

// Where the host key an instance showed first is kept.
std::filesystem::path host_key_path(const std::filesystem::path& keys_dir, const std::string& instance_id);

struct SshKeySettings {
  std::chrono::milliseconds keygen_timeout{30'000};  // ssh-keygen never asks anything; it finishes fast
};
SshKeySettings ssh_key_settings();
void set_ssh_key_settings(SshKeySettings settings);

}  // namespace kestrune::commands::compute_ssh
