#include "shell/page_restart_policy.h"

#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using Action = PageRestartPolicy::Action;
using std::chrono::seconds;

TEST(PageRestartPolicy, ReloadsOnceThenShowsTheMessageWithinAMinute) {
  PageRestartPolicy policy;
  const auto start = PageRestartPolicy::Clock::time_point{} + seconds(1000);
  EXPECT_EQ(policy.on_terminated(start), Action::reload);
  EXPECT_EQ(policy.on_terminated(start + seconds(59)), Action::show_message);
  // Showing the message does not start a new minute: the next end after it reloads again.
  EXPECT_EQ(policy.on_terminated(start + seconds(60)), Action::reload);
  EXPECT_EQ(policy.on_terminated(start + seconds(61)), Action::show_message);
  EXPECT_EQ(policy.on_terminated(start + seconds(200)), Action::reload);
}

}  // namespace
}  // namespace kestrune::shell
