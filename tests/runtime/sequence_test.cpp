/*
 * Exercises a queue that runs posted items one after another while the posting threads carry on.
 * Most items record into locals captured by reference, so each test calls wait() before it reads
 * them or lets them go out of scope. Together the tests pin the order, the restart after idling,
 * the survival of a throwing item and the refusal of a wait that could not end.
 */
#include "runtime/sequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "db/support/log_capture.h"

namespace kestrune::runtime {
namespace {

using namespace std::chrono_literals;

TEST(Sequence, ItemsPostedFromManyThreadsRunOneAtATimeInEachPostersOrder) {
  constexpr int kPosters = 4;
  constexpr int kItems = 250;
  Sequence sequence;
  std::vector<std::pair<int, int>> ran;  // written by the items only: they never overlap
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  {
    // Each jthread joins at the end of this block, so all 1000 items are posted before the wait
    // below.
    std::vector<std::jthread> posters;
    for (int poster = 0; poster < kPosters; ++poster) {
      posters.emplace_back([&, poster] {
        for (int i = 0; i < kItems; ++i) {
          sequence.post([&, poster, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // item is inside. The yield gives such an item a chance to show up.
            if (running.fetch_add(1) != 0) overlapped = true;
            std::this_thread::yield();
            ran.emplace_back(poster, i);
            running.fetch_sub(1);
          });
        }
      });
    }
  }
  sequence.wait();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kPosters * kItems));
  std::vector<int> next(kPosters, 0);
  for (auto [poster, i] : ran) {
    ASSERT_EQ(i, next[static_cast<std::size_t>(poster)]) << "poster " << poster;
    ++next[static_cast<std::size_t>(poster)];
  }
}

TEST(Sequence, WaitReturnsOnceEverythingPostedSoFarHasRun) {
  Sequence sequence;
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::vector<int> ran;
  sequence.post([open, &ran] {
    open.wait();
    ran.push_back(1);
  });
  sequence.post([&ran] { ran.push_back(2); });
  EXPECT_FALSE(sequence.wait_for(0ms)) << "the first item is still held";
  gate.set_value();
  sequence.wait();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(sequence.wait_for(0ms));

  // Posting again after the sequence went idle starts it again.
  sequence.post([&ran] { ran.push_back(3); });
  sequence.wait();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(Sequence, AnItemThatThrowsIsLoggedAndTheNextOneRuns) {
  db::testing::LogCapture log;
  Sequence sequence;
  std::vector<int> ran;
  sequence.post([&ran] { ran.push_back(1); });
  sequence.post([] { throw std::runtime_error("disk on fire"); }, "usage write");
  // An int is no std::exception and carries no message, so the log can only name the item.
  sequence.post([] { throw 42; }, "odd write");
  sequence.post([&ran] { ran.push_back(2); });
  sequence.wait();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(log.contains("[runtime] usage write failed: disk on fire"));
  EXPECT_TRUE(log.contains("[runtime] odd write failed with an unknown exception"));
}

TEST(Sequence, AnItemWaitingForItsOwnSequenceIsRefusedNotStuck) {
  Sequence sequence;
  Sequence other;
  bool refused = false;
  bool waited_for_other = false;
  other.post([] {});
  sequence.post([&] {
    try {
      // The item is itself unfinished while it runs, so this wait could never end;
      // std::logic_error is thrown instead of blocking.
      sequence.wait();
    } catch (const std::logic_error&) {
      refused = true;
    }
    other.wait();
    waited_for_other = true;
  });
  sequence.wait();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(waited_for_other) << "waiting for another sequence is allowed";
}

}  // namespace
}  // namespace kestrune::runtime
