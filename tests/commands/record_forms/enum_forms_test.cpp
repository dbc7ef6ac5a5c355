// The written texts of the system's enums, variant by variant in declaration order, read back
// by the same texts only, and the objects of the two enums whose variants carry data.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/blackboard/blackboard_records.h"
#include "commands/mission_control/mission_records.h"
#include "commands/mission_control/research_records.h"
#include "commands/sandbox/sandbox_records.h"
#include "commands/swarm_bench/bench_records.h"
#include "commands/swarm_bench/task_bank.h"
#include "commands/trading/broker_records.h"
#include "commands/worktree/arena_records.h"
#include "records/records.h"

namespace kestrune::commands {
namespace {

using nlohmann::json;

// One unit enum: per variant in order, the text it is written as and whether reading that text
// (and the one-key object holding it) gives the same variant back.
struct UnitEnum {
  const char* name;
  std::vector<std::string> texts;
  std::string expected_names;  // the unknown-variant error's list
  std::function<std::string(std::size_t)> write;
  std::function<std::string(const json&, std::size_t)> read_back;  // "" when it gives variant i
  std::function<std::string(std::size_t)> second_writer;           // "" where the enum has one writer
};

template <class E>
UnitEnum unit_enum(const char* name, std::vector<std::pair<E, std::string>> variants, std::string expected_names,
                   std::function<std::string(E)> second_writer = {}) {
  UnitEnum e{name, {}, std::move(expected_names), {}, {}, {}};
  for (const auto& [value, text] : variants) e.texts.push_back(text);
  e.write = [variants](std::size_t i) { return records::to_text(variants[i].first); };
  e.read_back = [variants](const json& value, std::size_t i) -> std::string {
    auto read = records::from_json<E>(value);
    if (!read) return read.error();
    return *read == variants[i].first ? "" : "another variant";
  };
  if (second_writer)
    e.second_writer = [variants, second_writer](std::size_t i) { return second_writer(variants[i].first); };
  return e;
}

std::string capitalised(std::string text) {
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}
std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(EnumForms, EveryUnitVariantIsWrittenAndReadByItsOwnText) {
  using namespace trading;
  using mission_control::MissionStatus;
  using mission_control::ResearchStatus;
  using mission_control::TaskStatus;
  using swarm_bench::AttemptStatus;
  using swarm_bench::TaskCategory;
  using worktree::AgentActivityType;
  using worktree::ArenaMode;
  using worktree::ArenaStatus;
  const auto text_writer = [](auto value) { return std::string(text_of(value)); };
  const UnitEnum cases[] = {
      unit_enum<OrderType>("OrderType",
                           {{OrderType::market, "market"},
                            {OrderType::limit, "limit"},
                            {OrderType::stop, "stop"},
                            {OrderType::stop_limit, "stop_limit"}},
                           "one of `market`, `limit`, `stop`, `stop_limit`", text_writer),
      unit_enum<OrderSide>("OrderSide", {{OrderSide::buy, "buy"}, {OrderSide::sell, "sell"}}, "`buy` or `sell`",
                           text_writer),
      unit_enum<TimeInForce>(
          "TimeInForce",
          {{TimeInForce::gtc, "gtc"}, {TimeInForce::day, "day"}, {TimeInForce::ioc, "ioc"}, {TimeInForce::fok, "fok"}},
          "one of `gtc`, `day`, `ioc`, `fok`", text_writer),
      unit_enum<AttemptStatus>("AttemptStatus",
                               {{AttemptStatus::queued, "queued"},
                                {AttemptStatus::running, "running"},
                                {AttemptStatus::passed, "passed"},
                                {AttemptStatus::failed, "failed"}},
                               "one of `queued`, `running`, `passed`, `failed`"),
      unit_enum<blackboard::WorkflowStatus>("WorkflowStatus",
                                            {{blackboard::WorkflowStatus::active, "active"},
                                             {blackboard::WorkflowStatus::completed, "completed"},
                                             {blackboard::WorkflowStatus::failed, "failed"}},
                                            "one of `active`, `completed`, `failed`"),
      unit_enum<TaskCategory>("TaskCategory",
                              {{TaskCategory::data_structures, "data-structures"},
                               {TaskCategory::algorithms, "algorithms"},
                               {TaskCategory::concurrency, "concurrency"},
                               {TaskCategory::string_processing, "string-processing"},
                               {TaskCategory::systems, "systems"}},
                              "one of `data-structures`, `algorithms`, `concurrency`, `string-processing`, `systems`"),
      unit_enum<sandbox::ContainerRuntime>(
          "ContainerRuntime",
          {{sandbox::ContainerRuntime::docker, "docker"}, {sandbox::ContainerRuntime::podman, "podman"}},
          "`docker` or `podman`", [](sandbox::ContainerRuntime r) { return sandbox::program_of(r); }),
      unit_enum<TaskStatus>("TaskStatus",
                            {{TaskStatus::pending, "pending"},
                             {TaskStatus::running, "running"},
                             {TaskStatus::completed, "completed"},
                             {TaskStatus::failed, "failed"},
                             {TaskStatus::skipped, "skipped"}},
                            "one of `pending`, `running`, `completed`, `failed`, `skipped`",
                            [](TaskStatus s) { return mission_control::status_word(s); }),
      unit_enum<MissionStatus>(
          "MissionStatus",
          {{MissionStatus::planning, "planning"},
           {MissionStatus::planned, "planned"},
           {MissionStatus::executing, "executing"},
           {MissionStatus::paused, "paused"},
           {MissionStatus::completed, "completed"},
           {MissionStatus::failed, "failed"},
           {MissionStatus::cancelled, "cancelled"}},
          "one of `planning`, `planned`, `executing`, `paused`, `completed`, `failed`, `cancelled`"),
      unit_enum<ResearchStatus>(
          "ResearchStatus",
          {{ResearchStatus::planning, "planning"},
           {ResearchStatus::searching, "searching"},
           {ResearchStatus::synthesizing, "synthesizing"},
           {ResearchStatus::writing, "writing"},
           {ResearchStatus::editing, "editing"},
           {ResearchStatus::completed, "completed"},
           {ResearchStatus::stopped, "stopped"}},
          "one of `planning`, `searching`, `synthesizing`, `writing`, `editing`, `completed`, `stopped`",
          [](ResearchStatus s) { return mission_control::research_status_name(s); }),
      unit_enum<AgentActivityType>("ActivityType",
                                   {{AgentActivityType::tool_call, "tool_call"},
                                    {AgentActivityType::tool_result, "tool_result"},
                                    {AgentActivityType::thinking, "thinking"},
                                    {AgentActivityType::error, "error"}},
                                   "one of `tool_call`, `tool_result`, `thinking`, `error`"),
      unit_enum<ArenaMode>("ArenaMode", {{ArenaMode::race, "race"}, {ArenaMode::isolation, "isolation"}},
                           "`race` or `isolation`"),
      // "creating" is the state an arena's file holds only while its worktrees are made, so that
      // one left by a crash is found and removed at start; no answer carries it.
      unit_enum<ArenaStatus>("ArenaStatus",
                             {{ArenaStatus::creating, "creating"},
                              {ArenaStatus::running, "running"},
                              {ArenaStatus::completed, "completed"},
                              {ArenaStatus::cancelled, "cancelled"},
                              {ArenaStatus::failed, "failed"}},
                             "one of `creating`, `running`, `completed`, `cancelled`, `failed`"),
  };
  for (const auto& e : cases) {
    SCOPED_TRACE(e.name);
    for (std::size_t i = 0; i < e.texts.size(); ++i) {
      const std::string& text = e.texts[i];
      EXPECT_EQ(e.write(i), json(text).dump());
      if (e.second_writer) { EXPECT_EQ(e.second_writer(i), text); }
      EXPECT_EQ(e.read_back(json(text), i), "") << text;
      EXPECT_EQ(e.read_back(json{{text, nullptr}}, i), "") << text;
      for (const std::string& other_case : {capitalised(text), upper_case(text)})
        EXPECT_EQ(e.read_back(json(other_case), i),
                  "unknown variant `" + other_case + "`, expected " + e.expected_names);
    }
    EXPECT_EQ(e.read_back(json("bogus"), 0), "unknown variant `bogus`, expected " + e.expected_names);
  }
}

TEST(EnumForms, TheSameTextIsMatchedOnlyAgainstItsOwnEnum) {
  EXPECT_EQ(records::from_json<trading::OrderType>(json("running")).error(),
            "unknown variant `running`, expected one of `market`, `limit`, `stop`, `stop_limit`");
  EXPECT_EQ(records::from_json<worktree::ArenaMode>(json("completed")).error(),
            "unknown variant `completed`, expected `race` or `isolation`");
  EXPECT_EQ(records::from_json<swarm_bench::TaskCategory>(json("string_processing")).error(),
            "unknown variant `string_processing`, expected one of `data-structures`, `algorithms`, `concurrency`, "
            "`string-processing`, `systems`");
  EXPECT_EQ(records::from_json<mission_control::MissionStatus>(json("skipped")).error(),
            "unknown variant `skipped`, expected one of `planning`, `planned`, `executing`, `paused`, `completed`, "
            "`failed`, `cancelled`");
}

// Each case: the value, its compact text (the tag `type` first, then the variant's fields in
// order), and that text read back and written again.
TEST(EnumForms, TaggedEnumsWriteTheTagFirstAndTheirFieldsInOrder) {
  using namespace blackboard;
  using namespace sandbox;
  struct Case {
    std::string written;
    std::function<std::string()> write;
    std::function<std::string(const std::string&)> round_trip;  // the text read and written again, or the error
  };
  const auto strategy = [](FailureStrategy value, std::string written) {
    return Case{std::move(written), [value] { return records::to_text(value); },
                [](const std::string& text) {
                  auto read = records::from_text<FailureStrategy>(text);
                  return read ? records::to_text(*read) : read.error();
                }};
  };
  const auto backend = [](SandboxBackendConfig value, std::string written) {
    return Case{std::move(written), [value] { return records::to_text(value); },
                [](const std::string& text) {
                  auto read = records::from_text<SandboxBackendConfig>(text);
                  return read ? records::to_text(*read) : read.error();
                }};
  };
  const Case cases[] = {
      strategy(RetryPhase{}, R"({"type":"retry"})"),
      strategy(SkipPhase{}, R"({"type":"skip"})"),
      strategy(AbortWorkflow{}, R"({"type":"abort"})"),
      strategy(FallbackModel{"gpt-5"}, R"({"type":"fallback_model","model":"gpt-5"})"),
      backend(ContainerBackendConfig{ContainerRuntime::podman, "box", "img:1"},
              R"({"type":"container","backend":"podman","containerName":"box","imageName":"img:1"})"),
      backend(FirecrackerBackendConfig{"vm1", 4294967295u, "/v.sock", "/k", "/r", "/w"},
              R"({"type":"firecracker","vmId":"vm1","guestCid":4294967295,"vsockPath":"/v.sock","kernelPath":"/k",)"
              R"("rootfsPath":"/r","workspaceDiskPath":"/w"})"),
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.write(), c.written);
    EXPECT_EQ(c.round_trip(c.written), c.written);
  }
  // The workflow file holds the strategy pretty, still tag first.
  EXPECT_EQ(records::to_pretty_text(FailureStrategy{FallbackModel{"m"}}),
            "{\n  \"type\": \"fallback_model\",\n  \"model\": \"m\"\n}");
}

TEST(EnumForms, TaggedEnumsRefuseOtherTagsAndShapes) {
  using blackboard::FailureStrategy;
  using sandbox::SandboxBackendConfig;
  const auto strategy_error = [](const char* text) {
    return records::from_json<FailureStrategy>(json::parse(text)).error();
  };
  const auto backend_error = [](const char* text) {
    return records::from_json<SandboxBackendConfig>(json::parse(text)).error();
  };
  const std::pair<std::string, std::string> cases[] = {
      {strategy_error(R"({"type":"fallback"})"),
       "unknown variant `fallback`, expected one of `retry`, `skip`, `abort`, `fallback_model`"},
      {strategy_error(R"({"type":"Retry"})"),
       "unknown variant `Retry`, expected one of `retry`, `skip`, `abort`, `fallback_model`"},
      {strategy_error(R"("retry")"), "invalid type: string \"retry\", expected internally tagged enum FailureStrategy"},
      {strategy_error(R"({"model":"m"})"), "missing field `type`"},
      {strategy_error(R"({"type":"fallback_model"})"), "missing field `model`"},
      {backend_error(R"({"type":"Container"})"), "unknown variant `Container`, expected `container` or `firecracker`"},
      {backend_error(R"({"type":"container","backend":"Docker","containerName":"c","imageName":"i"})"),
       "unknown variant `Docker`, expected `docker` or `podman`"},
      {backend_error("7"), "invalid type: integer `7`, expected internally tagged enum SandboxBackendConfig"},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(error, expected);
}

}  // namespace
}  // namespace kestrune::commands
