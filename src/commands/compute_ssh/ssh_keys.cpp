#include "commands/compute_ssh/ssh_keys.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/os_errors.h"
#include "base/utf8.h"
#include "process/child_process.h"
#include "runtime/cell.h"
#include "state/app_state.h"

namespace kestrune::commands::compute_ssh {
namespace {

std::string invalid_id_text(const std::string& instance_id) { return "Invalid instance id: " + instance_id; }

std::filesystem::path private_key_path(const std::filesystem::path& dir, const std::string& instance_id) {
  return dir / (instance_id + "_ed25519");
}
std::filesystem::path public_key_path(const std::filesystem::path& dir, const std::string& instance_id) {
  return dir / (instance_id + "_ed25519.pub");
}

// The whole file as UTF-8 text, or "Failed to read public key: {}".
std::expected<std::string, std::string> read_public_key(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const std::error_code error(errno, std::generic_category());
    return std::unexpected("Failed to read public key: " + base::os_error_numbered(error));
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string content = std::move(text).str();
  if (!base::is_valid_utf8(content)) return std::unexpected("Failed to read public key: stream did not contain valid UTF-8");
  return content;
}

// The folder with its missing parents; the key folder itself owner-only.
std::expected<void, std::string> make_keys_dir(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected("Failed to create SSH key dir: " + base::os_error_numbered(error));
  if (::chmod(dir.c_str(), 0700) != 0) {
    return std::unexpected("Failed to create SSH key dir: " +
                           base::os_error_numbered(std::error_code(errno, std::generic_category())));
  }
  return {};
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

bool valid_instance_id(std::string_view instance_id) {
  return !instance_id.empty() && instance_id != "." && instance_id != ".." &&
         instance_id.find('/') == std::string_view::npos && instance_id.find('\0') == std::string_view::npos;
}

std::expected<std::filesystem::path, std::string> compute_keys_dir(const state::AppState& state) {
  auto data_dir = state.app_data_dir->get();
  if (!data_dir || data_dir->empty()) return std::unexpected("No application data folder for SSH keys");
  return std::filesystem::path(*data_dir) / ".kestrune" / "compute" / "ssh";
}

std::filesystem::path host_key_path(const std::filesystem::path& keys_dir, const std::string& instance_id) {
  return keys_dir / (instance_id + "_host_key");
}

SshKeySettings ssh_key_settings() { return runtime::process_cell<SshKeySettings>().get(); }
void set_ssh_key_settings(SshKeySettings settings) { runtime::process_cell<SshKeySettings>().set(settings); }

std::expected<InstanceKeyPair, std::string> ensure_instance_key(const state::AppState& state,
                                                                const std::string& instance_id) {
  if (!valid_instance_id(instance_id)) return std::unexpected(invalid_id_text(instance_id));
  auto dir = compute_keys_dir(state);
  if (!dir) return std::unexpected(dir.error());
  const auto private_path = private_key_path(*dir, instance_id);
  struct stat metadata {};
  if (::stat(private_path.c_str(), &metadata) != 0) {
    return std::unexpected("No SSH key found for instance " + instance_id);
  }
  auto public_key = read_public_key(public_key_path(*dir, instance_id));
  if (!public_key) return std::unexpected(public_key.error());
  return InstanceKeyPair{private_path, std::move(*public_key)};
}

std::expected<InstanceKeyPair, std::string> ssh_keygen(const state::AppState& state, const std::string& instance_id) {
  if (!valid_instance_id(instance_id)) return std::unexpected(invalid_id_text(instance_id));
  auto dir = compute_keys_dir(state);
  if (!dir) return std::unexpected(dir.error());
  if (auto made = make_keys_dir(*dir); !made) return std::unexpected(made.error());
  const auto private_path = private_key_path(*dir, instance_id);
  const auto public_path = public_key_path(*dir, instance_id);
  // ssh-keygen would ask whether to overwrite, and nobody can answer.
  std::error_code ignored;
  std::filesystem::remove(private_path, ignored);
  std::filesystem::remove(public_path, ignored);

  const std::vector<std::string> args = {"-t", "ed25519", "-f", private_path.string(), "-N", "", "-C",
                                         "kestrune-" + instance_id};
  process::RunOptions options;
  options.timeout = ssh_key_settings().keygen_timeout;
  auto run = process::run("ssh-keygen", args, options);
  if (!run) return std::unexpected("ssh-keygen failed: " + run.error());
  if (!run->succeeded()) {
    std::string err = base::to_utf8_lossy(run->err.bytes);
    if (run->ending == process::Ending::TimedOut) err = run->describe();
    return std::unexpected("ssh-keygen error: " + err);
  }
  auto public_key = read_public_key(public_path);
  if (!public_key) return std::unexpected(public_key.error());
  return InstanceKeyPair{private_path, trimmed(*public_key)};
}

void remove_instance_keys(const state::AppState& state, const std::string& instance_id) {
  if (!valid_instance_id(instance_id)) return;
  auto dir = compute_keys_dir(state);
  if (!dir) return;
  std::error_code ignored;
  std::filesystem::remove(private_key_path(*dir, instance_id), ignored);
  std::filesystem::remove(public_key_path(*dir, instance_id), ignored);
  // A new pair on the same instance id should not be held to a machine that is long gone.
  std::filesystem::remove(host_key_path(*dir, instance_id), ignored);
}

std::expected<std::string, std::string> compute_ssh_keygen(const state::AppState& state,
                                                           const std::string& instance_id) {
  if (!valid_instance_id(instance_id)) return std::unexpected(invalid_id_text(instance_id));
  if (auto existing = ensure_instance_key(state, instance_id)) return std::move(existing->public_key);
  auto made = ssh_keygen(state, instance_id);
  if (!made) return std::unexpected(made.error());
  return std::move(made->public_key);
}

}  // namespace kestrune::commands::compute_ssh
