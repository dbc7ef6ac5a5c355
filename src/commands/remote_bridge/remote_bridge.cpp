#include "commands/remote_bridge/remote_bridge.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/base64.h"
#include "base/logger.h"
#include "base/utf8.h"
#include "commands/auth/random_source.h"
#include "process/piped_child.h"

namespace kestrune::commands::remote_bridge {
namespace {

constexpr char kLogTarget[] = "kestrune_lib::commands::remote_bridge";

std::optional<std::string> home_from_environment() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !base::is_valid_utf8(home)) return std::nullopt;
  return std::string(home);
}

std::expected<BridgeKeyStore, std::string> create_keystore(const std::filesystem::path& folder,
                                                           const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("create keystore dir: " + error.message());
  // The seed is the user's secret: only the owner may enter the folder.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                               error);
  Ed25519Seed seed{};
  if (auto filled = auth::os_random(seed); !filled) return std::unexpected("create signing key: " + filled.error());
  auto key = signing_key_from_seed(seed);
  if (!key) return std::unexpected(key.error());
  BridgeKeyStore keystore{{}, file, *key};
  if (auto saved = save_bridge_keystore(keystore); !saved) return std::unexpected(saved.error());
  base::logger_for(kLogTarget)->info("Created new bridge keystore at {}", base::to_utf8_lossy(file.string()));
  return keystore;
}

}  // namespace

std::expected<BridgeKeyStore, std::string> load_bridge_keystore(const std::optional<std::string>& home) {
  if (!home) return std::unexpected(std::string("cannot determine home directory"));
  const std::filesystem::path folder = std::filesystem::path(*home) / ".krn-bridge";
  const std::filesystem::path file = folder / "keystore.json";
  std::error_code error;
  // Whatever makes the metadata unreadable (no file, no folder, no permission) means a new keystore.
  const auto status = std::filesystem::status(file, error);
  if (error || status.type() == std::filesystem::file_type::not_found) return create_keystore(folder, file);
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return std::unexpected("read keystore: " + std::system_category().message(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::unexpected("read keystore: " + std::system_category().message(errno));
  std::string text = std::move(buffer).str();
  if (!base::is_valid_utf8(text)) return std::unexpected(std::string("read keystore: stream did not contain valid UTF-8"));
  auto data = records::from_text<KeyStoreData>(text);
  if (!data) return std::unexpected("parse keystore: " + data.error());
  auto seed_bytes = base::base64url_decode(data->signing_key);
  if (!seed_bytes) return std::unexpected("decode signing key: " + seed_bytes.error());
  if (seed_bytes->size() != 32) return std::unexpected(std::string("signing key must be 32 bytes"));
  Ed25519Seed seed{};
  std::copy(seed_bytes->begin(), seed_bytes->end(), reinterpret_cast<char*>(seed.data()));
  auto key = signing_key_from_seed(seed);
  if (!key) return std::unexpected(key.error());
  return BridgeKeyStore{std::move(data->devices), file, *key};
}

std::expected<BridgeKeyStore, std::string> load_bridge_keystore() {
  return load_bridge_keystore(home_from_environment());
}

void sweep_stale_files() {
  const auto home = home_from_environment();
  if (home) base::sweep_stale_temporaries(std::filesystem::path(*home) / ".krn-bridge");
}

std::expected<void, std::string> save_bridge_keystore(const BridgeKeyStore& keystore) {
  const KeyStoreData data{base::base64url_encode(std::string_view(
                              reinterpret_cast<const char*>(keystore.signing_key.seed.data()), 32)),
                          keystore.devices};
  auto text = records::try_to_pretty_text(data);
  if (!text) return std::unexpected("serialize keystore: " + text.error());
  if (auto written = base::write_file_atomically(keystore.path, *text); !written) {
    return std::unexpected("write keystore: " + written.error());
  }
  return {};
}

BridgeSettings load_bridge_settings(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  auto settings = records::from_text<BridgeSettings>(std::move(buffer).str());
  if (!settings) {
    base::logger_for(kLogTarget)->warn("Bridge settings unreadable, using defaults: {}", settings.error());
    return {};
  }
  return *settings;
}

std::expected<void, std::string> save_bridge_settings(const std::filesystem::path& path, const BridgeSettings& settings) {
  auto text = records::try_to_pretty_text(settings);
  if (!text) return std::unexpected("serialize bridge settings: " + text.error());
  if (auto written = base::write_file_atomically(path, *text); !written) {
    return std::unexpected("write bridge settings: " + written.error());
  }
  return {};
}

std::string pairing_of(const PairedDevice& device) {
  // A pairing id is base64url, so it never holds the ':' of the older form.
  if (device.pairing_id) return *device.pairing_id;
  return "paired:" + device.device_id + ":" + std::to_string(device.paired_at);
}

std::expected<void, std::string> add_paired_device(BridgeKeyStore& keystore, PairedDevice device) {
  std::erase_if(keystore.devices, [&](const PairedDevice& d) { return d.device_id == device.device_id; });
  keystore.devices.push_back(std::move(device));
  return save_bridge_keystore(keystore);
}

std::expected<std::shared_ptr<RemoteBridge>, std::string> RemoteBridge::create() {
  auto keystore = load_bridge_keystore();
  if (!keystore) return std::unexpected(keystore.error());
  auto bridge = std::make_shared<RemoteBridge>();
  bridge->settings_path = keystore->path.parent_path() / "settings.json";
  bridge->settings->set(load_bridge_settings(bridge->settings_path));
  bridge->keystore = runtime::make_cell(std::move(*keystore));
  return bridge;
}

}  // namespace kestrune::commands::remote_bridge
