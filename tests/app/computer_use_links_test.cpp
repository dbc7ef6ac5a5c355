// Computer use asks its confirmations through the application's permission channel: only the
// answer to its own question settles it, and a newer question closes it as denied.
#include "app/computer_use_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

#include "app/dispatch.h"
#include "commands/computer_use/computer_use_seams.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "state/permission_channel.h"

namespace kestrune::app {
namespace {

using namespace std::chrono_literals;

TEST(ComputerUseLinks, ConfirmationsAreAnsweredThroughThePermissionChannel) {
  auto channel = std::make_shared<state::PermissionChannel>();
  shell::AppBuilder builder;
  builder.handler(invoke_handler);
  builder.on_setup([channel](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(channel);
    return {};
  });
  auto shell = std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
  connect_computer_use();
  auto ask = commands::computer_use::permission_registrar();
  ASSERT_TRUE(ask);
  auto answer = [&](const std::string& id, bool approved) {
    return shell->invoke("agent_permission_response",
                         {{"response", {{"requestId", id}, {"approved", approved}, {"remember", false}}}});
  };

  const state::QuestionOwner session{state::OwnerKind::desktop, std::nullopt, "cu-s"};
  auto approved = ask(shell->app(), "cu-1", session, {});
  // The waiter is pool work, so that wait_idle sees an open question.
  EXPECT_FALSE(runtime::wait_idle_for(0ms));
  EXPECT_TRUE(answer("cu-1", true).ok);
  EXPECT_TRUE(approved.get());

  auto superseded = ask(shell->app(), "cu-2", session, {});
  (void)answer("someone-else", true);  // another question's answer leaves this one open
  EXPECT_EQ(superseded.wait_for(0ms), std::future_status::timeout);
  auto newer = ask(shell->app(), "cu-3", session, {});
  EXPECT_FALSE(superseded.get());
  EXPECT_TRUE(answer("cu-3", false).ok);
  EXPECT_FALSE(newer.get());

  // A device's run's confirmation: the device's run is stopped, so its question is withdrawn at
  // once and the page hears it closed.
  std::stop_source stop;
  auto withdrawn = ask(shell->app(), "cu-4", state::device_owner(state::OwnerKind::bridge, {"A", "pairing-a"}, "run-a"), stop.get_token());
  EXPECT_EQ(channel->pending_owner("cu-4"), state::device_owner(state::OwnerKind::bridge, {"A", "pairing-a"}, "run-a"));
  stop.request_stop();
  EXPECT_FALSE(withdrawn.get());
  EXPECT_TRUE(channel->pending_request_ids().empty());
  const auto events = shell->events();
  EXPECT_TRUE(std::ranges::any_of(events, [](const shell::Event& e) {
    return e.name == "agent-permission-closed" && e.payload_json == R"({"requestId":"cu-4"})";
  }));
  runtime::wait_idle();
}

}  // namespace
}  // namespace kestrune::app
