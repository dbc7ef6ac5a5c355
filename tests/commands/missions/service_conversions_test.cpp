// Service missions turned into the mission commands' records, and plans as prompt text.

#include <gtest/gtest.h>

#include "commands/missions/service_conversions.h"

namespace kestrune::commands::missions {
namespace {

namespace sdk = trellion::sdk;

sdk::MissionDetail detail(const std::string& json) { return records::from_text<sdk::MissionDetail>(json).value(); }

TEST(MissionConversions, NumberTasksWithoutIds) {
  auto tasks = convert_mission_tasks(
      detail(R"({"tasks":[{"name":"A"},{"id":"own","worker":"w","status":"done","result":"r"},{},{"model":"m","error":"e"}]})")
          .tasks);
  ASSERT_EQ(tasks.size(), 4u);
  EXPECT_EQ(tasks[0].id, "task-0");
  EXPECT_EQ(tasks[1].id, "own");
  EXPECT_EQ(tasks[2].id, "task-2");
  EXPECT_EQ(tasks[3].id, "task-3");
  EXPECT_EQ(tasks[0].status, "pending");
  EXPECT_EQ(tasks[1].result_summary, "r");
  EXPECT_EQ(records::to_text(tasks[3]),
            R"({"id":"task-3","title":"","instructions":"","dependsOn":[],"status":"pending","level":0,"model":"m",)"
            R"("workerSessionId":null,"resultSummary":null,"artifacts":[],"cost":0.0,"error":"e","startedAt":null,)"
            R"("completedAt":null})");
}

TEST(MissionConversions, ConvertAListedMission) {
  auto empty = convert_listed_mission(detail("{}"), "/sandbox");
  EXPECT_EQ(records::to_text(empty),
            R"({"id":"","title":"","goal":"","status":"unknown","tasks":[],"sandboxPath":"/sandbox","model":"",)"
            R"("provider":"trellion","architectModel":null,"context":"","maxParallel":2,"gitBranch":null,)"
            R"("totalCost":0.0,"maxTotalCost":null,"maxTaskCost":null,"createdAt":"","updatedAt":"","error":null})");
  struct Case {
    std::int64_t ticks;
    double cost;
  };
  for (const Case& c : {Case{250, 2.5}, Case{-100, -1.0}}) {
    EXPECT_EQ(convert_listed_mission(detail(R"({"cost_ticks":)" + std::to_string(c.ticks) + "}"), "").total_cost, c.cost);
  }
  std::string goal61(61, 'g');
  EXPECT_EQ(convert_listed_mission(detail(R"({"goal":")" + goal61 + R"("})"), "").title, std::string(60, 'g'));
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(convert_listed_mission(detail(R"({"goal":")" + accents + R"("})"), "").title, accents);
  auto full = convert_listed_mission(
      detail(R"({"id":"m","goal":"g","status":"executing","conductor_model":"c","created_at":"t0","completed_at":"t1",)"
             R"("error":"e","tasks":[{}]})"),
      "/s");
  EXPECT_EQ(full.model, "c");
  EXPECT_EQ(full.updated_at, "t1");
  EXPECT_EQ(full.error, "e");
  EXPECT_EQ(full.tasks.size(), 1u);
}

TEST(MissionConversions, DescribeAPlanForAPrompt) {
  RemoteMissionTask build;
  build.id = "t2";
  build.title = "Build";
  build.depends_on = {"t1", "t0"};
  build.instructions = "Do it";
  RemoteMissionTask first;
  first.id = "t0";
  first.title = "Start \"x\"";
  first.instructions = "Begin";
  EXPECT_EQ(describe_plan_tasks({build, first}),
            (std::vector<std::string>{"- t2: Build (depends on: t1, t0)\n  Instructions: Do it",
                                      "- t0: Start \"x\" (depends on: none)\n  Instructions: Begin"}));
}

}  // namespace
}  // namespace kestrune::commands::missions
