#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "runtime/sequence.h"
#include "runtime/task_pool.h"

namespace kestrune::runtime {
namespace {

using namespace std::chrono_literals;

TEST(WaitIdle, SeesWorkSpawnedByWorkOnBothPools) {
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::promise<void> held;
  std::atomic<bool> last_ran{false};
  // A spawns B and ends; B holds until the gate opens, then spawns C on the blocking pool.
  spawn([&, open] {
    spawn([&, open] {
      held.set_value();
      open.wait();
      spawn_blocking([&] { last_ran = true; });
    });
  });
  held.get_future().wait();
  EXPECT_FALSE(wait_idle_for(0ms)) << "B is still running";
  gate.set_value();
  wait_idle();
  EXPECT_TRUE(last_ran);
  EXPECT_TRUE(wait_idle_for(0ms));
}

TEST(WaitIdle, CoversTheItemsOfSequences) {
  Sequence sequence;
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<int> ran{0};
  sequence.post([open, &ran] {
    open.wait();
    ++ran;
  });
  sequence.post([&ran] { ++ran; });
  EXPECT_FALSE(wait_idle_for(0ms));
  gate.set_value();
  wait_idle();
  EXPECT_EQ(ran, 2);
}

TEST(WaitIdle, InsideATaskItIsRefusedNotStuck) {
  EXPECT_FALSE(in_task());
  auto refused = spawn_with_result([] {
    EXPECT_TRUE(in_task());
    try {
      wait_idle();
    } catch (const std::logic_error&) {
      return true;
    }
    return false;
  });
  EXPECT_TRUE(refused.get());
  Sequence sequence;
  std::promise<bool> in_item;
  sequence.post([&] {
    try {
      wait_idle_for(1s);
      in_item.set_value(false);
    } catch (const std::logic_error&) {
      in_item.set_value(true);
    }
  });
  EXPECT_TRUE(in_item.get_future().get());
}

}  // namespace
}  // namespace kestrune::runtime
