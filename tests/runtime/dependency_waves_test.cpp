/*
 * Checks which pending tasks of a plan can start now and which are blocked by a dependency that
 * ended badly. Both answers are lists of positions in the plan, in plan order. Small accessors
 * supply a task's state and dependencies, and a callback judges each dependency id, so the wave
 * functions need no task type of their own.
 */
#include "runtime/dependency_waves.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kestrune::runtime {
namespace {

struct Task {
  std::string id;
  std::string status;
  std::vector<std::string> depends_on;
};

bool pending(const Task& task) { return task.status == "pending"; }
const std::vector<std::string>& dependencies(const Task& task) { return task.depends_on; }

TEST(DependencyWaves, ReadyInPlanOrderUpToTheSlotsAndBlockedByWhatEndedBadly) {
  // `d` is held by `x`, which is not in the plan, and `h` by `c`, which is ready but not
  // completed, so only positions 1 and 2 can start.
  const std::vector<Task> plan = {
      {"a", "completed", {}},       {"b", "pending", {"a"}},      {"c", "pending", {}},
      {"d", "pending", {"a", "x"}}, {"e", "running", {}},         {"f", "pending", {"failed"}},
      {"g", "pending", {"skip"}},   {"h", "pending", {"a", "c"}}, {"failed", "failed", {}},
      {"skip", "skipped", {}},
  };
  auto completed = [&](const std::string& id) {
    for (const auto& task : plan)
      if (task.id == id) return task.status == "completed";
    return false;  // an unknown task never completes
  };
  const struct {
    std::size_t slots;
    std::vector<std::size_t> ready;
  } cases[] = {{100, {1, 2}}, {1, {1}}, {0, {}}};
  for (const auto& c : cases) EXPECT_EQ(ready_wave(plan, pending, dependencies, completed, c.slots), c.ready) << c.slots;
  EXPECT_EQ(ready_wave(plan, pending, dependencies, completed), (std::vector<std::size_t>{1, 2}));

  const std::set<std::string> bad = {"failed", "skip"};
  EXPECT_EQ(blocked_wave(plan, pending, dependencies, [&](const std::string& id) { return bad.contains(id); }),
            (std::vector<std::size_t>{5, 6}));
  EXPECT_TRUE(blocked_wave(std::vector<Task>{}, pending, dependencies, [](const std::string&) { return true; }).empty());
}

}  // namespace
}  // namespace kestrune::runtime
