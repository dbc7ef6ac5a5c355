#pragma once
// Who a permission question belongs to: the run that asked it and whom that run is for (the
// user at this machine, a device paired with the local bridge, or the device paired over the
// relay). The native side alone decides from it who may answer.
//
// A device is its pairing, not the id it names: the id is the device's own claim, and a later
// pairing may claim it again. So a device's runs and questions belong to the pairing it connected
// under (the bridge's pairing id, the relay's paired key), and that pairing alone answers and
// stops them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace kestrune::state {

enum class OwnerKind : std::uint8_t { desktop, bridge, relay };
inline auto describe(records::For<OwnerKind> e) {
  return e.named("OwnerKind",
                 {{OwnerKind::desktop, "desktop"}, {OwnerKind::bridge, "bridge"}, {OwnerKind::relay, "relay"}});
}

// One device as its pairing knows it: the id it named, and the pairing it connected under.
struct DevicePairing {
  std::string device_id;
  std::string pairing;  // empty: none known, and then nothing is this device's
  friend bool operator==(const DevicePairing&, const DevicePairing&) = default;
};

struct QuestionOwner {
  OwnerKind kind = OwnerKind::desktop;
  std::optional<std::string> device_id;  // a device's; left out for the desktop
  std::string run_id;                    // the run (or the device's call) that asked; empty: none
  // A device's pairing; stays in this process (not in the record the page and devices see).
  std::string pairing;
  friend bool operator==(const QuestionOwner&, const QuestionOwner&) = default;
};
inline auto describe(records::For<QuestionOwner> r) {
  return r.record("QuestionOwner", r.required("kind", &QuestionOwner::kind),
                  r.omitted("deviceId", &QuestionOwner::device_id), r.required("runId", &QuestionOwner::run_id));
}

// Who sends an answer: the desktop's page, or one device.
struct Answerer {
  OwnerKind kind = OwnerKind::desktop;
  DevicePairing device;
};

inline QuestionOwner device_owner(OwnerKind kind, DevicePairing device, std::string run_id = {}) {
  return {kind, std::move(device.device_id), std::move(run_id), std::move(device.pairing)};
}

// Whether `owner` is a run or call of the device paired as `pairing` over `kind`.
inline bool owned_by_pairing(const QuestionOwner& owner, OwnerKind kind, std::string_view pairing) {
  return owner.kind == kind && kind != OwnerKind::desktop && !pairing.empty() && owner.pairing == pairing;
}

// The user at this machine answers every question its runs and its devices' runs ask (the
// dialog shows them all); a device answers only the questions of its own pairing's runs.
inline bool may_answer(const QuestionOwner& owner, const Answerer& by) {
  if (by.kind == OwnerKind::desktop) return true;
  return owned_by_pairing(owner, by.kind, by.device.pairing) && owner.device_id == by.device.device_id;
}

}  // namespace kestrune::state
