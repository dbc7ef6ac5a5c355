// Whose each open question is, who may take it, and which runs a Stop reaches.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "state/agent_runs.h"
#include "state/permission_channel.h"

namespace kestrune::state {
namespace {

using namespace std::chrono_literals;

// Devices as their pairings know them; A2 is a later pairing that names A's id again.
const DevicePairing kA{"A", "pairing-a"};
const DevicePairing kA2{"A", "pairing-a2"};
const DevicePairing kB{"B", "pairing-b"};
const DevicePairing kR{"R", "pairing-r"};
const Answerer kDesktop{};
const Answerer kBridgeA{OwnerKind::bridge, kA};
const Answerer kBridgeA2{OwnerKind::bridge, kA2};
const Answerer kBridgeB{OwnerKind::bridge, kB};
const Answerer kRelay{OwnerKind::relay, kR};
// The relay device's pairing under the bridge's kind, and the id A names with B's pairing.
const Answerer kRelayOnBridge{OwnerKind::bridge, kR};
const Answerer kBPairingNamingA{OwnerKind::bridge, {"A", "pairing-b"}};
// A device whose pairing is not known answers nothing, not even a question of no pairing.
const Answerer kNoPairing{OwnerKind::bridge, {"N", ""}};

struct Asked {
  Receiver<PermissionResponse> receiver;
  bool answered() { return std::holds_alternative<PermissionResponse>(receiver.wait_for(0ms)); }
  bool closed() { return std::holds_alternative<Closed>(receiver.wait_for(0ms)); }
};

Asked ask(PermissionChannel& channel, const std::string& id, QuestionOwner owner) {
  auto [responder, receiver] = make_one_shot<PermissionResponse>();
  channel.register_pending(id, std::move(responder), std::move(owner));
  return Asked{std::move(receiver)};
}

bool answer(PermissionChannel& channel, const std::string& id, const Answerer& by, std::string_view run = {}) {
  auto responder = channel.take_pending(id, by, run);
  return responder && responder->send(PermissionResponse{id, true, false, std::nullopt}).has_value();
}

// Three runs' questions, one of them sharing its id with another's: each answer is taken only by
// a question its sender may answer.
TEST(QuestionOwners, AnAnswerReachesOnlyAQuestionItsSenderMayAnswer) {
  struct Case {
    const char* name;
    std::string id;
    Answerer by;
    std::string run;
    int answered;  // index of the question answered, -1 for none
  } cases[] = {
      {"a device, another device's question", "perm-c-0", kBridgeB, "", -1},
      {"the relay device, a bridge device's question", "perm-b-0", kRelay, "", -1},
      {"a bridge device, the relay device's question", "perm-r-0", kBridgeA, "", -1},
      {"a device, the desktop's question", "perm-d-0", kBridgeA, "", -1},
      {"a later pairing under the same id, the earlier one's question", "perm-c-0", kBridgeA2, "", -1},
      {"another pairing naming the device's id", "perm-c-0", kBPairingNamingA, "", -1},
      {"the relay's pairing sent over the bridge", "perm-r-0", kRelayOnBridge, "", -1},
      {"a device of no known pairing, a question of none", "perm-n-0", kNoPairing, "", -1},
      {"a device, its own question among two of the same id", "perm-c-0", kBridgeA, "", 1},
      {"the relay device, its own question", "perm-r-0", kRelay, "", 2},
      {"the desktop, the newest of two of the same id", "perm-c-0", kDesktop, "", 4},
      {"the desktop, the named run's question", "perm-c-0", kDesktop, "run-a", 1},
      {"the desktop, a bridge device's question", "perm-b-0", kDesktop, "", 0},
      {"the desktop, a run that asked nothing", "perm-d-0", kDesktop, "run-x", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PermissionChannel channel;
    std::vector<Asked> asked;
    asked.push_back(ask(channel, "perm-b-0", device_owner(OwnerKind::bridge, kB, "run-b")));
    asked.push_back(ask(channel, "perm-c-0", device_owner(OwnerKind::bridge, kA, "run-a")));
    asked.push_back(ask(channel, "perm-r-0", device_owner(OwnerKind::relay, kR, "run-r")));
    asked.push_back(ask(channel, "perm-d-0", QuestionOwner{OwnerKind::desktop, std::nullopt, "run-d1"}));
    asked.push_back(ask(channel, "perm-c-0", QuestionOwner{OwnerKind::desktop, std::nullopt, "run-d"}));
    asked.push_back(ask(channel, "perm-n-0", device_owner(OwnerKind::bridge, {"N", ""}, "run-n")));
    EXPECT_EQ(answer(channel, c.id, c.by, c.run), c.answered >= 0);
    for (int i = 0; i < static_cast<int>(asked.size()); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(asked[i].answered(), i == c.answered);
    }
    EXPECT_EQ(channel.pending_request_ids().size(), c.answered >= 0 ? 5u : 6u);
    // Taken once: the same answer again finds nothing.
    if (c.answered >= 0) { EXPECT_FALSE(answer(channel, c.id, c.by, c.run)); }
  }
}

// A run that asks again gave up its older question; other runs' questions stay open, and a
// withdrawal closes only the named run's.
TEST(QuestionOwners, OneOpenQuestionPerRun) {
  PermissionChannel channel;
  auto first = ask(channel, "perm-1", device_owner(OwnerKind::bridge, kA, "run-a"));
  auto other = ask(channel, "perm-1", device_owner(OwnerKind::relay, kR, "run-r"));
  auto second = ask(channel, "perm-2", device_owner(OwnerKind::bridge, kA, "run-a"));
  EXPECT_TRUE(first.closed());
  EXPECT_EQ(channel.pending_request_ids(), (std::vector<std::string>{"perm-1", "perm-2"}));
  EXPECT_FALSE(channel.withdraw_pending("perm-1", "run-a"));
  EXPECT_TRUE(channel.withdraw_pending("perm-1", "run-r"));
  EXPECT_TRUE(other.closed());
  EXPECT_EQ(channel.pending_owner("perm-2"), device_owner(OwnerKind::bridge, kA, "run-a"));
  EXPECT_TRUE(answer(channel, "perm-2", kBridgeA));
  EXPECT_TRUE(second.answered());
}

TEST(QuestionOwners, ADevicesStopReachesOnlyItsOwnRunsAndTheKillEveryDevices) {
  struct Case {
    const char* name;
    std::function<std::size_t(AgentRuns&)> stop;
    std::vector<bool> stopped;  // desktop, bridge A, bridge B, relay R
  } cases[] = {
      {"bridge device A's Stop", [](AgentRuns& r) { return r.stop_pairing(OwnerKind::bridge, kA.pairing); }, {false, true, false, false}},
      {"a later pairing under A's id", [](AgentRuns& r) { return r.stop_pairing(OwnerKind::bridge, kA2.pairing); }, {false, false, false, false}},
      {"A's id as if it were a pairing", [](AgentRuns& r) { return r.stop_pairing(OwnerKind::bridge, "A"); }, {false, false, false, false}},
      {"no pairing", [](AgentRuns& r) { return r.stop_pairing(OwnerKind::bridge, ""); }, {false, false, false, false}},
      {"a relay pairing on the bridge", [](AgentRuns& r) { return r.stop_pairing(OwnerKind::bridge, kR.pairing); }, {false, false, false, false}},
      {"bridge device A removed", [](AgentRuns& r) { return r.end_device(OwnerKind::bridge, kA); }, {false, true, false, false}},
      {"A's id removed, stored under a later pairing", [](AgentRuns& r) { return r.end_device(OwnerKind::bridge, kA2); }, {false, true, false, false}},
      {"the relay device's id removed from the bridge", [](AgentRuns& r) { return r.end_device(OwnerKind::bridge, kR); }, {false, false, false, false}},
      {"the kill switch", [](AgentRuns& r) { return r.stop_devices(); }, {false, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto runs = AgentRuns::create();
    std::vector<AgentRuns::Run> held;
    held.push_back(runs->begin({}));
    held.push_back(runs->begin(device_owner(OwnerKind::bridge, kA)));
    held.push_back(runs->begin(device_owner(OwnerKind::bridge, kB)));
    held.push_back(runs->begin(device_owner(OwnerKind::relay, kR)));
    std::size_t expected = 0;
    for (bool s : c.stopped) expected += s;
    EXPECT_EQ(c.stop(*runs), expected);
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i].token().stop_requested(), c.stopped[i]) << i;
    // Each run has its own id, and an ended run is gone.
    EXPECT_NE(held[0].owner().run_id, held[1].owner().run_id);
    held.pop_back();
    EXPECT_EQ(runs->running().size(), 3u);
  }
}

// An approval one run's owner gave is remembered for that run only: no other run's call goes
// through on it.
TEST(QuestionOwners, WhatOneRunsOwnerApprovedLetsNothingOfAnotherRunThrough) {
  PermissionChannel channel;
  channel.set_mode(PermissionMode::trust_session);
  const std::vector<CommandApproval> touch{{"touch x", ""}};
  channel.trust_tool("write_file", "run-a");
  channel.trust_commands("execute_command", touch, "run-a");
  struct Case {
    const char* run;
    bool through;
  } cases[] = {{"run-a", true}, {"run-b", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    EXPECT_EQ(channel.auto_approved("write_file", c.run), c.through);
    EXPECT_EQ(channel.commands_auto_approved("execute_command", touch, c.run), c.through);
  }
  EXPECT_EQ(channel.trusted_tools(), std::vector<std::string>{"write_file"});
  channel.clear_trusted();
  EXPECT_FALSE(channel.auto_approved("write_file", "run-a"));
  EXPECT_FALSE(channel.commands_auto_approved("execute_command", touch, "run-a"));
}

TEST(QuestionOwners, ADevicePromptServesOneRunOfThatDevice) {
  auto runs = AgentRuns::create();
  const std::string first = runs->offer_prompt(kA);
  const std::string second = runs->offer_prompt(kB);
  EXPECT_NE(first, second);
  EXPECT_EQ(runs->claim_prompt(second), kB);
  EXPECT_EQ(runs->claim_prompt(second), std::nullopt);
  EXPECT_EQ(runs->claim_prompt("prompt-1"), std::nullopt);
  EXPECT_EQ(runs->claim_prompt(first), kA);
}

// A removed device's pairing starts nothing more: its unclaimed prompts are gone, and a run whose
// prompt was claimed just before the removal begins stopped. A later pairing under the same id
// is a device of its own.
TEST(QuestionOwners, ARemovedPairingStartsNothingMore) {
  auto runs = AgentRuns::create();
  const std::string unclaimed = runs->offer_prompt(kA);
  const std::string of_b = runs->offer_prompt(kB);
  EXPECT_EQ(runs->end_device(OwnerKind::bridge, kA), 0u);
  EXPECT_EQ(runs->claim_prompt(unclaimed), std::nullopt);
  EXPECT_EQ(runs->claim_prompt(of_b), kB);
  auto late = runs->begin(device_owner(OwnerKind::bridge, kA));
  auto repaired = runs->begin(device_owner(OwnerKind::bridge, kA2));
  auto relay_same_key = runs->begin(device_owner(OwnerKind::relay, kA));
  EXPECT_EQ(runs->claim_prompt(runs->offer_prompt(kA2)), kA2);
  EXPECT_TRUE(late.token().stop_requested());
  EXPECT_FALSE(repaired.token().stop_requested() || relay_same_key.token().stop_requested());
}

}  // namespace
}  // namespace kestrune::state
