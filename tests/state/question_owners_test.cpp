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

const Answerer kDesktop{};
const Answerer kBridgeA{OwnerKind::bridge, "A"};
const Answerer kBridgeB{OwnerKind::bridge, "B"};
const Answerer kRelay{OwnerKind::relay, "R"};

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
    asked.push_back(ask(channel, "perm-b-0", device_owner(OwnerKind::bridge, "B", "run-b")));
    asked.push_back(ask(channel, "perm-c-0", device_owner(OwnerKind::bridge, "A", "run-a")));
    asked.push_back(ask(channel, "perm-r-0", device_owner(OwnerKind::relay, "R", "run-r")));
    asked.push_back(ask(channel, "perm-d-0", QuestionOwner{OwnerKind::desktop, std::nullopt, "run-d1"}));
    asked.push_back(ask(channel, "perm-c-0", QuestionOwner{OwnerKind::desktop, std::nullopt, "run-d"}));
    EXPECT_EQ(answer(channel, c.id, c.by, c.run), c.answered >= 0);
    for (int i = 0; i < static_cast<int>(asked.size()); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(asked[i].answered(), i == c.answered);
    }
    EXPECT_EQ(channel.pending_request_ids().size(), c.answered >= 0 ? 4u : 5u);
    // Taken once: the same answer again finds nothing.
    if (c.answered >= 0) EXPECT_FALSE(answer(channel, c.id, c.by, c.run));
  }
}

// A run that asks again gave up its older question; other runs' questions stay open, and a
// withdrawal closes only the named run's.
TEST(QuestionOwners, OneOpenQuestionPerRun) {
  PermissionChannel channel;
  auto first = ask(channel, "perm-1", device_owner(OwnerKind::bridge, "A", "run-a"));
  auto other = ask(channel, "perm-1", device_owner(OwnerKind::relay, "R", "run-r"));
  auto second = ask(channel, "perm-2", device_owner(OwnerKind::bridge, "A", "run-a"));
  EXPECT_TRUE(first.closed());
  EXPECT_EQ(channel.pending_request_ids(), (std::vector<std::string>{"perm-1", "perm-2"}));
  EXPECT_FALSE(channel.withdraw_pending("perm-1", "run-a"));
  EXPECT_TRUE(channel.withdraw_pending("perm-1", "run-r"));
  EXPECT_TRUE(other.closed());
  EXPECT_EQ(channel.pending_owner("perm-2"), device_owner(OwnerKind::bridge, "A", "run-a"));
  EXPECT_TRUE(answer(channel, "perm-2", kBridgeA));
  EXPECT_TRUE(second.answered());
}

TEST(QuestionOwners, ADevicesStopReachesOnlyItsOwnRunsAndTheKillEveryDevices) {
  struct Case {
    const char* name;
    std::function<std::size_t(AgentRuns&)> stop;
    std::vector<bool> stopped;  // desktop, bridge A, bridge B, relay R
  } cases[] = {
      {"bridge device A's Stop", [](AgentRuns& r) { return r.stop_device(OwnerKind::bridge, "A"); }, {false, true, false, false}},
      {"a device with no run", [](AgentRuns& r) { return r.stop_device(OwnerKind::bridge, "C"); }, {false, false, false, false}},
      {"a relay id on the bridge", [](AgentRuns& r) { return r.stop_device(OwnerKind::bridge, "R"); }, {false, false, false, false}},
      {"the kill switch", [](AgentRuns& r) { return r.stop_devices(); }, {false, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto runs = AgentRuns::create();
    std::vector<AgentRuns::Run> held;
    held.push_back(runs->begin({}));
    held.push_back(runs->begin(device_owner(OwnerKind::bridge, "A")));
    held.push_back(runs->begin(device_owner(OwnerKind::bridge, "B")));
    held.push_back(runs->begin(device_owner(OwnerKind::relay, "R")));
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
  const std::string first = runs->offer_prompt("A");
  const std::string second = runs->offer_prompt("B");
  EXPECT_NE(first, second);
  EXPECT_EQ(runs->claim_prompt(second), std::optional<std::string>("B"));
  EXPECT_EQ(runs->claim_prompt(second), std::nullopt);
  EXPECT_EQ(runs->claim_prompt("prompt-1"), std::nullopt);
  EXPECT_EQ(runs->claim_prompt(first), std::optional<std::string>("A"));
}

}  // namespace
}  // namespace kestrune::state
