#pragma once
// The records of the local remote bridge: paired devices (the keystore file and the device
// list), connected clients (the status) and the envelope of every bridge WebSocket frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::remote_bridge {

struct PairedDevice {
  std::string device_id;
  std::string device_name;
  std::string public_key;
  std::int64_t paired_at = 0;
  std::optional<std::int64_t> last_seen;
  // Named in the tokens of this pairing only; none for a device paired before pairings had ids.
  std::optional<std::string> pairing_id;
};
inline auto describe(records::For<PairedDevice> r) {
  using R = PairedDevice;
  return r.record("PairedDevice", r.required("device_id", &R::device_id), r.required("device_name", &R::device_name),
                  r.required("public_key", &R::public_key), r.required("paired_at", &R::paired_at),
                  r.defaulted("last_seen", &R::last_seen), r.omitted("pairing_id", &R::pairing_id));
}

// The keystore file: the signing seed in unpadded URL-safe base64 and the devices in list order.
struct KeyStoreData {
  std::string signing_key;
  std::vector<PairedDevice> devices;
};
inline auto describe(records::For<KeyStoreData> r) {
  return r.record("KeyStoreData", r.required("signing_key", &KeyStoreData::signing_key),
                  r.required("devices", &KeyStoreData::devices));
}

// The bridge's own settings, beside the keystore in "settings.json": whether the user agreed to
// open the bridge to the local network.
struct BridgeSettings {
  bool allow_network = false;
};
inline auto describe(records::For<BridgeSettings> r) {
  return r.record("BridgeSettings", r.defaulted("allow_network", &BridgeSettings::allow_network));
}

struct ConnectedClient {
  std::string device_id;
  std::string device_name;
  std::string addr;
  std::int64_t connected_at = 0;
};
inline auto describe(records::For<ConnectedClient> r) {
  using R = ConnectedClient;
  return r.record("ConnectedClient", r.required("deviceId", &R::device_id), r.required("deviceName", &R::device_name),
                  r.required("connectedAt", &R::connected_at), r.required("addr", &R::addr));
}

// Absent "payload" reads as null.
struct BridgeMessage {
  std::string type;
  nlohmann::json payload;
};
inline auto describe(records::For<BridgeMessage> r) {
  return r.record("BridgeMessage", r.required("type", &BridgeMessage::type),
                  r.defaulted("payload", &BridgeMessage::payload));
}

// The compact frame text, "type" first; an empty text when it cannot be written.
std::string bridge_message_text(const BridgeMessage& message);

}  // namespace kestrune::commands::remote_bridge
