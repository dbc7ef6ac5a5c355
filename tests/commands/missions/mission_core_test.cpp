// The mission records' forms, the level assignment, the sandbox copy and its lock.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "base/dates.h"
#include "commands/missions/mission_core.h"
#include "commands/missions/sandbox_store.h"
#include "records/records.h"
#include "support/temp_folder.h"

namespace kestrune::commands::missions {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

RemoteMissionTask task(std::string id, std::vector<std::string> deps = {}) {
  RemoteMissionTask t;
  t.id = std::move(id);
  t.title = "T " + t.id;
  t.instructions = "do";
  t.depends_on = std::move(deps);
  t.status = "pending";
  return t;
}

RemoteMission mission(std::string id, std::string sandbox) {
  RemoteMission m;
  m.id = std::move(id);
  m.title = "Title";
  m.goal = "Goal";
  m.status = "planning";
  m.tasks = {task("a"), task("b", {"a"})};
  m.sandbox_path = std::move(sandbox);
  m.model = "grok-4-1-fast-reasoning";
  m.max_parallel = 2;
  m.created_at = "2025-01-02T00:00:00Z";
  m.updated_at = m.created_at;
  return m;
}

std::vector<std::uint64_t> levels(std::vector<RemoteMissionTask> tasks) {
  assign_task_levels(tasks);
  std::vector<std::uint64_t> out;
  for (const auto& t : tasks) out.push_back(t.level);
  return out;
}

TEST(AssignTaskLevels, Table) {
  struct Case {
    const char* name;
    std::vector<RemoteMissionTask> tasks;
    std::vector<std::uint64_t> expected;
  };
  const std::vector<Case> cases = {
      {"chain", {task("a"), task("b", {"a"}), task("c", {"b", "a"})}, {0, 1, 2}},
      {"unknown dependency", {task("a", {"nope"})}, {0}},
      {"listed before its dependency", {task("c", {"b"}), task("b", {"a"}), task("a")}, {2, 1, 0}},
      {"first of a shared id", {task("x"), task("y", {"x"}), task("x", {"y"}), task("z", {"x"})}, {0, 1, 2, 1}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(levels(c.tasks), c.expected) << c.name;
}

TEST(AssignTaskLevels, CyclesStopAtTheTaskCount) {
  for (auto tasks : {std::vector{task("a", {"a"})}, std::vector{task("a", {"b"}), task("b", {"a"})}}) {
    assign_task_levels(tasks);
    EXPECT_TRUE(has_dependency_cycle(tasks));
  }
  std::vector chain{task("a"), task("b", {"a"})};
  assign_task_levels(chain);
  EXPECT_FALSE(has_dependency_cycle(chain));
}

TEST(MissionForms, TimeTexts) {
  EXPECT_EQ(base::format_utc_iso8601(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(base::format_utc_iso8601(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(base::format_utc_iso8601(1709251199), "2024-02-29T23:59:59Z");
  EXPECT_TRUE(base::is_iso8601_datetime(utc_now_string()));
}

TEST(MissionForms, ReplyHasEveryKeyInOrderAndTheEventValueIsSorted) {
  auto m = mission("m1", "/s");
  m.total_cost = 3;
  auto reply = encode_mission_reply(m);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->rfind(R"({"id":"m1","title":"Title")", 0), 0U) << *reply;
  EXPECT_NE(reply->find(R"("gitBranch":null)"), std::string::npos);
  EXPECT_NE(reply->find(R"("totalCost":3.0)"), std::string::npos);
  EXPECT_EQ(reply->find('\n'), std::string::npos);
  EXPECT_EQ(reply->find("\": "), std::string::npos);
  const auto value = mission_json_value(m).dump();
  EXPECT_EQ(value.rfind(R"({"architectModel":null,"context":"","createdAt")", 0), 0U) << value;
}

TEST(MissionForms, ReadingDefaultsAndFaults) {
  json full = json::parse(*encode_mission_reply(mission("m1", "/s")));
  json sparse = full;
  for (const char* key : {"provider", "architectModel", "context", "gitBranch", "maxTotalCost", "maxTaskCost", "error"})
    sparse.erase(key);
  sparse["notes"] = {1, 2};
  auto read = records::from_text<RemoteMission>(sparse.dump());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->provider, "xai");
  EXPECT_FALSE(read->architect_model);
  EXPECT_EQ(json::parse(*encode_mission_reply(*read)), full);

  // The array form holds every field in order.
  json array = json::array();
  const auto in_order = nlohmann::ordered_json::parse(*encode_mission_reply(mission("m1", "/s")));
  for (const auto& [key, value] : in_order.items()) array.push_back(json::parse(value.dump()));
  EXPECT_TRUE(records::from_text<RemoteMission>(array.dump())) << array.dump();

  struct Fault {
    const char* name;
    std::function<void(json&)> change;
    const char* message;
  };
  const std::vector<Fault> faults = {
      {"missing", [](json& j) { j.erase("maxParallel"); }, "missing field `maxParallel`"},
      {"fraction", [](json& j) { j["maxParallel"] = 2.5; }, "expected u64"},
      {"negative", [](json& j) { j["maxParallel"] = -1; }, ""},
      {"short array", [](json& j) { j = json::array({"m1"}); }, "struct Mission with 18 elements"},
      {"wrong type", [](json& j) { j = 5; }, "struct Mission"},
  };
  for (const auto& f : faults) {
    json j = full;
    f.change(j);
    auto r = records::from_text<RemoteMission>(j.dump());
    ASSERT_FALSE(r) << f.name;
    EXPECT_NE(r.error().find(f.message), std::string::npos) << f.name << ": " << r.error();
  }
  auto twice = records::from_text<RemoteMission>(R"({"id":"a","id":"b"})");
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find("duplicate field `id`"), std::string::npos) << twice.error();
}

TEST(MissionIds, OnlyOnePlainComponent) {
  for (const std::string& id : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)}) {
    EXPECT_FALSE(is_plain_component(id)) << id;
  }
  for (std::string id : {"m1", "...", "a.b", "task-0"}) EXPECT_TRUE(is_plain_component(id)) << id;
  std::vector tasks{task("a"), task("../x")};
  EXPECT_EQ(check_task_ids(tasks).error(), "Invalid task ID: ../x");
}

class SandboxStoreTest : public ::testing::Test {
 protected:
  kestrune::testing::TempFolder dir_;
  std::string sandbox() const { return (dir_.path() / "proj").string(); }
};

TEST_F(SandboxStoreTest, PathSaveAndLoad) {
  EXPECT_EQ(mission_file_path("/home/u/proj///", "m1"), "/home/u/proj/.kestrune/missions/m1.json");
  auto m = mission("m1", sandbox() + "/");
  ASSERT_TRUE(save_sandbox_mission(m));
  const auto file = fs::path(sandbox()) / ".kestrune/missions/m1.json";
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.rfind("{\n  \"id\": \"m1\",\n", 0), 0U) << text;
  EXPECT_EQ(text.back(), '}');
  auto loaded = load_sandbox_mission(sandbox(), "m1");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(records::to_text(*loaded), records::to_text(m));

  // A shorter second copy leaves nothing of the first.
  m.tasks.clear();
  ASSERT_TRUE(save_sandbox_mission(m));
  loaded = load_sandbox_mission(sandbox(), "m1");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->tasks.empty());
}

TEST_F(SandboxStoreTest, Failures) {
  auto missing = load_sandbox_mission(sandbox(), "none");
  EXPECT_EQ(missing.error(), "Failed to read mission file: No such file or directory");
  fs::create_directories(fs::path(sandbox()) / ".kestrune/missions");
  std::ofstream(fs::path(sandbox()) / ".kestrune/missions/bad.json") << "{\"id\":";
  auto bad = load_sandbox_mission(sandbox(), "bad");
  EXPECT_EQ(bad.error().rfind("Failed to parse mission: ", 0), 0U) << bad.error();
  EXPECT_NE(bad.error().find("line 1"), std::string::npos) << bad.error();
  for (const char* id : {"..", "a/b", ""}) {
    auto m = mission(id, (dir_.path() / "other").string());
    EXPECT_EQ(save_sandbox_mission(m).error(), "Invalid mission id: " + std::string(id));
    EXPECT_EQ(load_sandbox_mission(m.sandbox_path, id).error(), "Invalid mission id: " + std::string(id));
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "other"));
}

TEST_F(SandboxStoreTest, UpdatesUnderTheLockLoseNoChange) {
  auto m = mission("m1", sandbox());
  m.total_cost = 0;
  ASSERT_TRUE(save_sandbox_mission(m));
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 25; ++n) {
        auto saved = update_sandbox_mission(sandbox(), "m1", [](RemoteMission& copy) -> std::expected<void, std::string> {
          copy.total_cost += 1;
          return {};
        });
        ASSERT_TRUE(saved) << saved.error();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(load_sandbox_mission(sandbox(), "m1")->total_cost, 200.0);

  // A refused change saves nothing.
  auto refused = update_sandbox_mission(sandbox(), "m1", [](RemoteMission& copy) -> std::expected<void, std::string> {
    copy.status = "gone";
    return std::unexpected(std::string("no"));
  });
  EXPECT_EQ(refused.error(), "no");
  EXPECT_EQ(load_sandbox_mission(sandbox(), "m1")->status, "planning");
}

// The copy parsed ahead stands only for the text it came from: whatever another writer did in
// between reaches the next update as a fresh load would give it.
TEST_F(SandboxStoreTest, AReadAheadCopyStandsOnlyForTheTextItWasParsedFrom) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    const char* status;  // what the next update finds
    const char* title;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, "executing", "Title"},
      {"another writer's update",
       [&] {
         ASSERT_TRUE(update_sandbox_mission(sandbox(), "m1", [](RemoteMission& copy) -> std::expected<void, std::string> {
           copy.status = "paused";
           return {};
         }));
       },
       "paused", "Title"},
      {"another writer's save",
       [&] {
         auto other = *load_sandbox_mission(sandbox(), "m1");
         other.title = "Renamed";
         ASSERT_TRUE(save_sandbox_mission(other));
       },
       "executing", "Renamed"},
      {"the same text saved again", [&] { ASSERT_TRUE(save_sandbox_mission(*load_sandbox_mission(sandbox(), "m1"))); },
       "executing", "Title"},
  };
  for (const bool journaled : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (journaled ? ", journaled" : ""));
      ASSERT_TRUE(save_sandbox_mission(mission("m1", sandbox())));
      if (journaled) { ASSERT_TRUE(open_sandbox_journal(sandbox(), "m1")); }
      CopyReadAhead ahead;
      auto first = update_sandbox_mission(
          sandbox(), "m1",
          [](RemoteMission& copy) -> std::expected<void, std::string> {
            copy.status = "executing";
            copy.tasks[0].status = "running";
            return {};
          },
          nullptr, &ahead);
      ASSERT_TRUE(first) << first.error();
      ahead.read_ahead();
      ASSERT_TRUE(ahead.mission);
      c.meanwhile();
      const std::string fresh = records::to_text(*load_sandbox_mission(sandbox(), "m1"));
      std::string given;
      auto second = update_sandbox_mission(
          sandbox(), "m1",
          [&](RemoteMission& copy) -> std::expected<void, std::string> {
            given = records::to_text(copy);
            EXPECT_EQ(copy.status, c.status);
            EXPECT_EQ(copy.title, c.title);
            copy.tasks[1].status = "running";
            return {};
          },
          nullptr, &ahead);
      ASSERT_TRUE(second) << second.error();
      EXPECT_EQ(given, fresh);
      EXPECT_EQ(load_sandbox_mission(sandbox(), "m1")->tasks[1].status, "running");
      if (journaled) { ASSERT_TRUE(close_sandbox_journal(sandbox(), "m1")); }
      const auto stored = load_sandbox_mission(sandbox(), "m1");
      EXPECT_EQ(stored->status, c.status);
      EXPECT_EQ(stored->tasks[1].status, "running");
    }
  }
}

}  // namespace
}  // namespace kestrune::commands::missions
