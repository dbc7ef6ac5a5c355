// The cancellation cell: who is told, when, and what a set without listeners answers.
#include <gtest/gtest.h>

#include <optional>

#include "commands/planning_review/cancel_cell.h"
#include "commands/planning_review/review_sessions.h"

namespace kestrune::commands::planning_review {
namespace {

TEST(CancelCell, TellsEverySubscriberOnceAndLateOnesAtOnce) {
  auto [sender, receiver] = make_cancel_cell();
  int first = 0, second = 0, ended = 0;
  auto a = receiver.on_change([&] { ++first; });
  const CancelReceiver copy = receiver;
  auto b = copy.on_change([&] { ++second; });
  {
    auto gone = receiver.on_change([&] { ++ended; });
  }  // a subscription that ended is not told
  EXPECT_FALSE(receiver.cancelled());
  ASSERT_TRUE(sender.set(true));
  EXPECT_TRUE(copy.cancelled());
  ASSERT_TRUE(sender.set(true));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(ended, 0);
  int late = 0;
  auto c = CancelReceiver(receiver).on_change([&] { ++late; });  // set before it listened
  EXPECT_EQ(late, 1);
}

TEST(CancelCell, DroppingTheSenderTellsAndASetWithoutReceiversFails) {
  std::optional<CancelSender> sender;
  {
    auto [made_sender, receiver] = make_cancel_cell();
    sender.emplace(std::move(made_sender));
    int told = 0;
    auto subscription = receiver.on_change([&] { ++told; });
    auto [other_sender, other_receiver] = make_cancel_cell();
    {
      int dropped = 0;
      auto watch = other_receiver.on_change([&] { ++dropped; });
      { auto gone = std::move(other_sender); }
      EXPECT_EQ(dropped, 1);
      EXPECT_FALSE(other_receiver.cancelled());
    }
    EXPECT_EQ(told, 0);
  }
  auto refused = sender->set(true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "channel closed");
}

TEST(PlanningReviewSessions, CancelsRunningSessionsOnly) {
  PlanningReviewSessions sessions;
  EXPECT_EQ(sessions.cancel("nope").error(), "No active planning session: nope");
  auto [sender, receiver] = make_cancel_cell();
  sessions.insert("s", std::move(sender));
  EXPECT_TRUE(sessions.cancel("s"));
  EXPECT_TRUE(receiver.cancelled());
  // A replaced entry's sender is dropped: its run is told.
  auto [next_sender, next_receiver] = make_cancel_cell();
  int told = 0;
  auto watch = next_receiver.on_change([&] { ++told; });
  sessions.insert("t", std::move(next_sender));
  auto [third_sender, third_receiver] = make_cancel_cell();
  sessions.insert("t", std::move(third_sender));
  EXPECT_EQ(told, 1);
  sessions.remove("s");
  EXPECT_FALSE(sessions.contains("s"));
  EXPECT_TRUE(sessions.contains("t"));
}

}  // namespace
}  // namespace kestrune::commands::planning_review
