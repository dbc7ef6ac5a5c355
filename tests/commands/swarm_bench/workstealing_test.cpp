// The work-stealing queues on a fixed seed: fills, pops, steals, returns and the back-off.
#include <gtest/gtest.h>

#include "commands/swarm_bench/workstealing.h"

namespace kestrune::commands::swarm_bench {
namespace {

std::vector<std::string> drain(WorkStealingQueues& queues, std::string_view team) {
  std::vector<std::string> out;
  while (auto task = queues.pop(team)) out.push_back(*task);
  return out;
}

std::shared_ptr<WorkStealingQueues> seeded(std::vector<std::string> teams, std::uint64_t seed) {
  return WorkStealingQueues::create(std::move(teams), [seed] { return seed; });
}

using Tasks = std::vector<std::string>;

TEST(WorkStealing, RoundRobinAndEnqueueAll) {
  auto queues = seeded({"A", "B", "C"}, 1);
  queues->distribute_round_robin({"t0", "t1", "t2", "t3", "t4", "t5", "t6"});
  EXPECT_EQ(queues->queue_len("A"), 3U);
  EXPECT_EQ(drain(*queues, "A"), (Tasks{"t0", "t3", "t6"}));
  EXPECT_EQ(drain(*queues, "B"), (Tasks{"t1", "t4"}));
  EXPECT_EQ(drain(*queues, "C"), (Tasks{"t2", "t5"}));
  EXPECT_TRUE(queues->all_empty());

  auto all = seeded({"A", "B"}, 1);
  all->enqueue_all({"x", "y"});
  all->set_stealing_enabled(false);
  EXPECT_EQ(drain(*all, "B"), (Tasks{"x", "y"}));
  EXPECT_FALSE(all->all_empty());
  // Comparison mode: nothing is stolen and the back-off never grows.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(all->steal("B"));
  EXPECT_EQ(all->backoff_ms("B"), 0U);
  EXPECT_EQ(drain(*all, "A"), (Tasks{"x", "y"}));
}

TEST(WorkStealing, RepeatedTeamIdSharesOneQueueWithTwoShares) {
  auto queues = seeded({"A", "B", "A"}, 1);
  queues->distribute_round_robin({"t0", "t1", "t2", "t3"});
  EXPECT_EQ(drain(*queues, "A"), (Tasks{"t0", "t2", "t3"}));
  EXPECT_EQ(drain(*queues, "B"), (Tasks{"t1"}));
  auto all = seeded({"A", "A"}, 1);
  all->enqueue_all({"x"});
  EXPECT_EQ(drain(*all, "A"), (Tasks{"x"}));
}

TEST(WorkStealing, StealTakesTheBackOfAShuffledVictim) {
  // Seed 1 keeps the candidates B, C in order; seed 2 swaps them (the first xorshift step of
  // each seed is odd and even).
  struct Case {
    std::uint64_t seed;
    std::string victim;
  };
  for (const Case& c : {Case{1, "B"}, Case{2, "C"}}) {
    auto queues = seeded({"A", "B", "C"}, c.seed);
    queues->distribute_round_robin({"a0", "b0", "c0", "a1", "b1", "c1"});
    drain(*queues, "A");
    auto stolen = queues->steal("A");
    ASSERT_TRUE(stolen) << c.seed;
    EXPECT_EQ(stolen->victim_team_id, c.victim) << c.seed;
    EXPECT_EQ(stolen->task_id, c.victim == "B" ? "b1" : "c1") << c.seed;
    EXPECT_EQ(queues->queue_len(c.victim), 1U);
  }
}

TEST(WorkStealing, LastTaskIsNeverStolenAndBackOffGrows) {
  auto queues = seeded({"A", "B", "C"}, 7);
  queues->distribute_round_robin({"a0", "b0"});  // C gets nothing, B one task
  drain(*queues, "A");
  ASSERT_EQ(queues->queue_len("B"), 1U);
  const std::vector<std::uint64_t> expected = {100, 200, 400, 800, 1600, 3200, 5000, 5000, 5000};
  EXPECT_EQ(queues->backoff_ms("A"), 0U);
  for (std::uint64_t wait : expected) {
    EXPECT_FALSE(queues->steal("A"));
    EXPECT_EQ(queues->backoff_ms("A"), wait);
  }
  EXPECT_EQ(queues->queue_len("B") + queues->queue_len("C"), 1U);

  // A success resets the counter: the next failure waits 100 ms again.
  queues->return_task("B", "extra");
  queues->return_task("B", "more");
  ASSERT_TRUE(queues->steal("A"));
  EXPECT_EQ(queues->backoff_ms("A"), 0U);
  queues->pop("B");
  EXPECT_FALSE(queues->steal("A"));
  EXPECT_EQ(queues->backoff_ms("A"), 100U);
  // So does a pop of the team's own queue.
  queues->return_task("A", "own");
  EXPECT_EQ(queues->pop("A"), "own");
  EXPECT_EQ(queues->backoff_ms("A"), 0U);

  auto alone = seeded({"A"}, 1);
  EXPECT_FALSE(alone->steal("A"));
  EXPECT_EQ(alone->backoff_ms("A"), 100U);
}

TEST(WorkStealing, ReturnedTaskComesFirstAndUnknownTeamsAreEmpty) {
  auto queues = seeded({"A", "B"}, 1);
  queues->distribute_round_robin({"t0", "t1", "t2"});
  queues->return_task("A", "again");
  EXPECT_EQ(drain(*queues, "A"), (Tasks{"again", "t0", "t2"}));

  queues->return_task("Z", "dropped");
  EXPECT_EQ(queues->queue_len("Z"), 0U);
  EXPECT_FALSE(queues->pop("Z"));
  EXPECT_EQ(queues->backoff_ms("Z"), 0U);
  EXPECT_FALSE(queues->all_empty());
  // An unknown thief may still take work; it has no counter to move.
  queues->return_task("B", "b-extra");
  EXPECT_TRUE(queues->steal("Z"));
  EXPECT_EQ(queues->backoff_ms("Z"), 0U);
}

}  // namespace
}  // namespace kestrune::commands::swarm_bench
