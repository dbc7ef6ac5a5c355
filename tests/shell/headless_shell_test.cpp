/*
 * Events emitted by the app go both to the listener and to a kept list, and keep_events switches
 * only the list off and on.
 */
#include "shell/headless_shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune::shell {
namespace {

std::vector<std::string> names(const std::vector<Event>& events) {
  std::vector<std::string> found;
  for (const auto& event : events) found.push_back(event.name);
  return found;
}

TEST(HeadlessShell, EventsNotKeptStillReachTheListener) {
  auto shell = std::move(*HeadlessShell::build(AppBuilder{}, ShellContext{}));
  std::vector<std::string> heard;
  shell->set_event_listener([&](std::string_view name, const std::string& payload) {
    heard.push_back(std::string(name) + " " + payload);
  });
  shell->app().emit("kept", "1");
  shell->keep_events(false);
  shell->app().emit("dropped", "2");
  shell->app().send_to_channel(4, "3");
  // The zero timeout makes this a look at the kept list, where the event emitted above must be
  // absent.
  EXPECT_FALSE(shell->wait_for_event("dropped", std::chrono::milliseconds(0)));
  shell->keep_events(true);
  shell->app().emit("kept again", "4");

  // A channel message reaches the listener under the name "__channel__:" followed by the channel's
  // number, here 4.
  EXPECT_EQ(heard, (std::vector<std::string>{"kept 1", "dropped 2", "__channel__:4 3", "kept again 4"}));
  EXPECT_EQ(names(shell->events()), (std::vector<std::string>{"kept", "kept again"}));
  EXPECT_EQ(shell->wait_for_event("kept again", std::chrono::milliseconds(0))->payload_json, "4");
}

}  // namespace
}  // namespace kestrune::shell
