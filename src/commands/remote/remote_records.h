#pragma once
// The relay commands' arguments and replies.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::remote {

// Absent values are written as null; the nine keys are always there. "replayGuard" says why the
// record of what the paired device had handled is not whole, when it is not; "reconnectIn" is how
// many seconds are left before the session tries to join the room again, while it waits to.
struct BrivelStatus {
  std::string state;
  std::optional<std::string> device_id;
  std::optional<std::string> device_name;
  std::optional<std::string> paired_device;
  std::optional<std::string> paired_name;
  std::optional<std::string> transport;
  std::optional<std::string> relay_url;
  std::optional<std::string> replay_guard;
  std::optional<std::int64_t> reconnect_in;
};
inline auto describe(records::For<BrivelStatus> r) {
  using R = BrivelStatus;
  return r.record("BrivelStatus", r.required("state", &R::state), r.required("deviceId", &R::device_id),
                  r.required("deviceName", &R::device_name), r.required("pairedDevice", &R::paired_device),
                  r.required("pairedName", &R::paired_name), r.required("transport", &R::transport),
                  r.required("relayUrl", &R::relay_url), r.required("replayGuard", &R::replay_guard),
                  r.required("reconnectIn", &R::reconnect_in));
}

struct BrivelPairingInfo {
  std::string qr_json;
  std::optional<std::string> qr_svg;
  std::string device_name;
};
inline auto describe(records::For<BrivelPairingInfo> r) {
  using R = BrivelPairingInfo;
  return r.record("BrivelPairingInfo", r.required("qrJson", &R::qr_json), r.required("qrSvg", &R::qr_svg),
                  r.required("deviceName", &R::device_name));
}

struct BrivelPairAcceptArgs {
  std::string qr_json;
};
inline auto describe(records::For<BrivelPairAcceptArgs> r) {
  return r.record("BrivelPairAcceptArgs", r.required("qrJson", &BrivelPairAcceptArgs::qr_json));
}

// The message is read by the command itself, so its reader's text follows "Invalid message: ".
struct BrivelSendArgs {
  nlohmann::json message;
};
inline auto describe(records::For<BrivelSendArgs> r) {
  return r.record("BrivelSendArgs", r.required("message", &BrivelSendArgs::message));
}

// The folder a paired device may have tasks and tools run in; none turns remote work off.
struct BrivelRemoteFolder {
  std::optional<std::string> folder;
};
inline auto describe(records::For<BrivelRemoteFolder> r) {
  return r.record("BrivelRemoteFolder", r.required("folder", &BrivelRemoteFolder::folder));
}

struct RemoteSettings {
  std::optional<std::string> remote_folder;
};
inline auto describe(records::For<RemoteSettings> r) {
  return r.record("BrivelRemoteSettings", r.defaulted("remoteFolder", &RemoteSettings::remote_folder));
}

}  // namespace kestrune::commands::remote
