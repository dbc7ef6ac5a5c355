#pragma once
// The local bridge's events toward the page, keys in byte order as they were always written.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/records.h"
#include "shell/event.h"

namespace kestrune::commands::remote_bridge {

// Who changed the kill switch (a device id, or "desktop") and to what; "action" only for a reset.
struct KillSwitchChange {
  std::optional<std::string> action;
  std::string by;
  std::string state;
};
inline auto describe(records::For<KillSwitchChange> r) {
  using E = KillSwitchChange;
  return r.record("BridgeKillSwitch", r.omitted("action", &E::action), r.required("by", &E::by),
                  r.required("state", &E::state));
}
// "promptId" names the prompt for agent_run ("devicePrompt"), which makes the run the device's;
// left out when the desktop keeps no runs (no permission channel).
struct AgentPrompt {
  std::string device_id;
  std::string prompt;
  std::optional<std::string> prompt_id;
};
inline auto describe(records::For<AgentPrompt> r) {
  return r.record("BridgeAgentPrompt", r.required("deviceId", &AgentPrompt::device_id),
                  r.required("prompt", &AgentPrompt::prompt), r.omitted("promptId", &AgentPrompt::prompt_id));
}
struct DeviceNotice {
  std::string device_id;
  std::string device_name;
};
inline auto describe(records::For<DeviceNotice> r) {
  return r.record("BridgeDevice", r.required("deviceId", &DeviceNotice::device_id),
                  r.required("deviceName", &DeviceNotice::device_name));
}
struct ClientNotice {
  std::string addr;
  std::string device_id;
  std::string device_name;
};
inline auto describe(records::For<ClientNotice> r) {
  using E = ClientNotice;
  return r.record("BridgeClient", r.required("addr", &E::addr), r.required("deviceId", &E::device_id),
                  r.required("deviceName", &E::device_name));
}

inline constexpr shell::PageEvent<KillSwitchChange> kKillSwitch{"bridge-kill-switch"};
inline constexpr shell::PageEvent<AgentPrompt> kAgentPrompt{"bridge-agent-prompt"};
// A device's Stop as it sent it, with "deviceId" set to the device's; {"reason": "kill"} for a
// kill, which stops every device's run. The runs are stopped here; the page drops the prompts
// that wait.
inline constexpr shell::PageEvent<nlohmann::json> kAgentCancel{"bridge-agent-cancel"};
// A device's answer as it sent it, with "deviceId" set to the device's, once it was taken for
// its question (the page only closes that question's dialog).
inline constexpr shell::PageEvent<nlohmann::json> kAgentPermission{"bridge-agent-permission"};
inline constexpr shell::PageEvent<DeviceNotice> kDevicePaired{"bridge-device-paired"};
inline constexpr shell::PageEvent<ClientNotice> kClientConnected{"bridge-client-connected"};
inline constexpr shell::PageEvent<DeviceNotice> kClientDisconnected{"bridge-client-disconnected"};

// The area's slice of the event table.
inline constexpr shell::EventEntry kEvents[] = {
    shell::declared(kKillSwitch),   shell::declared(kAgentPrompt),    shell::declared(kAgentCancel),
    shell::declared(kAgentPermission), shell::declared(kDevicePaired), shell::declared(kClientConnected),
    shell::declared(kClientDisconnected),
};

// Sends one event; a page that cannot be told changes nothing for the bridge.
template <class Payload>
void emit_bridge_event(shell::AppHandle& app, const shell::PageEvent<Payload>& event, const Payload& payload) {
  try {
    shell::emit(app, event, payload);
  } catch (...) {
  }
}

}  // namespace kestrune::commands::remote_bridge
