#pragma once
// Who a permission question belongs to: the run that asked it and whom that run is for (the
// user at this machine, a device paired with the local bridge, or the device paired over the
// relay). The native side alone decides from it who may answer.

#include <cstdint>
#include <optional>
#include <string>

#include "records/records.h"

namespace kestrune::state {

enum class OwnerKind : std::uint8_t { desktop, bridge, relay };
inline auto describe(records::For<OwnerKind> e) {
  return e.named("OwnerKind",
                 {{OwnerKind::desktop, "desktop"}, {OwnerKind::bridge, "bridge"}, {OwnerKind::relay, "relay"}});
}

struct QuestionOwner {
  OwnerKind kind = OwnerKind::desktop;
  std::optional<std::string> device_id;  // a device's; left out for the desktop
  std::string run_id;                    // the run (or the device's call) that asked; empty: none
  friend bool operator==(const QuestionOwner&, const QuestionOwner&) = default;
};
inline auto describe(records::For<QuestionOwner> r) {
  return r.record("QuestionOwner", r.required("kind", &QuestionOwner::kind),
                  r.omitted("deviceId", &QuestionOwner::device_id), r.required("runId", &QuestionOwner::run_id));
}

// Who sends an answer: the desktop's page, or one device.
struct Answerer {
  OwnerKind kind = OwnerKind::desktop;
  std::string device_id;
};

inline QuestionOwner device_owner(OwnerKind kind, std::string device_id, std::string run_id = {}) {
  return {kind, std::move(device_id), std::move(run_id)};
}

// The user at this machine answers every question its runs and its devices' runs ask (the
// dialog shows them all); a device answers only the questions of its own runs.
inline bool may_answer(const QuestionOwner& owner, const Answerer& by) {
  if (by.kind == OwnerKind::desktop) return true;
  return owner.kind == by.kind && owner.device_id && *owner.device_id == by.device_id;
}

}  // namespace kestrune::state
