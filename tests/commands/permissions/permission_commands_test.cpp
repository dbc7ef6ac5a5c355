// The permission commands through the headless shell, against requesters that ask on the same
// channel: supersession, time-outs, mismatched answers, remember and trust_session.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/dispatch.h"
#include "commands/permissions/approval_requests.h"
#include "shell/headless_shell.h"

namespace kestrune::commands::permissions {
namespace {

using namespace std::chrono_literals;
using state::PermissionMode;

// Tests hold the same channel object that the commands use, so they can read the pending ids
// directly while their answers still travel through `invoke` as JSON.
struct Fixture {
  std::shared_ptr<state::PermissionChannel> channel = std::make_shared<state::PermissionChannel>();
  std::unique_ptr<shell::HeadlessShell> shell;

  Fixture() {
    shell::AppBuilder builder;
    builder.handler(app::invoke_handler);
    // The capture copies the shared pointer, so the callback owns its own reference and does not
    // depend on `this`; `manage` then hands that same channel to the app.
    builder.on_setup([channel = channel](shell::AppHandle& app) -> std::expected<void, std::string> {
      app.manage(channel);
      return {};
    });
    shell = std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
  }

  shell::Reply answer(const std::string& id, bool approved, bool remember) {
    return shell->invoke("agent_permission_response",
                         {{"response", {{"requestId", id}, {"approved", approved}, {"remember", remember}}}});
  }

  // Asks on a thread of its own; the future holds what the requester learnt.
  std::future<AskOutcome<state::PermissionResponse>> ask(const std::string& id, std::chrono::milliseconds timeout) {
    // `launch::async` matters: a deferred task would start only at `get()`, and the loop below
    // would spin forever waiting for the id. `id` and `timeout` are copied because the caller's
    // arguments may be gone while the thread still runs. Since `this` is captured, the fixture
    // must outlive the future. Returning only once the id is pending means an answer sent next
    // cannot arrive before its question.
    auto future = std::async(std::launch::async, [this, id, timeout] {
      return ask_permission(*channel, shell->app(), AgentPermissionRequest{id, "write_file", "d", "p", false, {}},
                            timeout);
    });
    while (channel->pending_request_id() != id) std::this_thread::yield();
    return future;
  }
};

TEST(PermissionMode, SetAndGet) {
  Fixture f;
  // Replies are compared as raw JSON text, so the quotes belong to the expected value. With no
  // mode set yet, the channel starts in trust_session.
  EXPECT_EQ(f.shell->invoke("get_permission_mode").json, R"("trust_session")");
  // Mode names are case-sensitive, and a refused one leaves the current mode as it was.
  auto bad = f.shell->invoke("set_permission_mode", {{"mode", "Standard"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(nlohmann::json::parse(bad.json),
            "Invalid permission mode: 'Standard'. Expected standard, trust_session, or skip_all");
  EXPECT_EQ(f.shell->invoke("get_permission_mode").json, R"("trust_session")");
  auto good = f.shell->invoke("set_permission_mode", {{"mode", "skip_all"}});
  ASSERT_TRUE(good.ok) << good.json;
  EXPECT_EQ(good.json, "null");
  EXPECT_EQ(f.shell->invoke("get_permission_mode").json, R"("skip_all")");
  EXPECT_FALSE(f.shell->invoke("set_permission_mode", nlohmann::json::object()).ok);
  // Each mode is answered as its variant's text.
  for (const char* mode : {"standard", "trust_session", "skip_all"}) {
    ASSERT_TRUE(f.shell->invoke("set_permission_mode", {{"mode", mode}}).ok);
    EXPECT_EQ(f.shell->invoke("get_permission_mode").json, nlohmann::json(mode).dump());
  }
}

TEST(PermissionChannel, AutoApprovesByModeAndTrustedList) {
  state::PermissionChannel channel;
  // The mode here is already trust_session, but with an empty list the tool still has to be asked
  // about.
  EXPECT_FALSE(channel.auto_approved("write_file"));
  channel.trust_tool("write_file");
  // Trusting a tool twice keeps a single entry.
  channel.trust_tool("write_file");
  EXPECT_EQ(channel.trusted_tools(), std::vector<std::string>{"write_file"});
  EXPECT_TRUE(channel.auto_approved("write_file"));
  EXPECT_FALSE(channel.auto_approved("Write_File"));
  channel.set_mode(PermissionMode::standard);
  // In standard mode the list is ignored, not emptied, while skip_all below approves even a tool
  // that was never listed.
  EXPECT_FALSE(channel.auto_approved("write_file"));
  channel.set_mode(PermissionMode::skip_all);
  EXPECT_TRUE(channel.auto_approved("never_seen"));
  channel.set_mode(PermissionMode::trust_session);
  EXPECT_TRUE(channel.auto_approved("write_file"));  // switching modes keeps the list
}

TEST(PermissionAnswers, ReachTheOpenQuestionWithTheirId) {
  Fixture f;
  // Events from start-up are dropped first, so the one waited for below belongs to this question.
  f.shell->clear_events();
  auto asked = f.ask("perm-a-1", 30s);
  auto event = f.shell->wait_for_event("agent-permission-request", 5s);
  ASSERT_TRUE(event);
  EXPECT_EQ(nlohmann::json::parse(event->payload_json)["requestId"], "perm-a-1");
  // An answer to another question is dropped and the question stays open.
  auto stray = f.answer("perm-old-0", true, false);
  // A dropped answer gets the same successful `null` as an accepted one; only the pending id shows
  // that the question is still open.
  ASSERT_TRUE(stray.ok);
  EXPECT_EQ(stray.json, "null");
  EXPECT_EQ(f.channel->pending_request_id(), "perm-a-1");
  ASSERT_TRUE(f.answer("perm-a-1", true, true).ok);
  auto outcome = asked.get();
  ASSERT_TRUE(std::holds_alternative<state::PermissionResponse>(outcome));
  const auto& response = std::get<state::PermissionResponse>(outcome);
  EXPECT_TRUE(response.approved);
  EXPECT_TRUE(response.remember);
  EXPECT_EQ(f.channel->pending_request_id(), "");
  // A second answer finds no question.
  EXPECT_EQ(f.answer("perm-a-1", false, false).json, "null");
}

TEST(PermissionAnswers, ANewQuestionClosesTheOlderOne) {
  Fixture f;
  // `ask` returns once perm-1 is pending, which fixes the order: perm-2 is certain to be the newer
  // question.
  auto first = f.ask("perm-1", 30s);
  auto second = f.ask("perm-2", 30s);
  EXPECT_TRUE(std::holds_alternative<state::Closed>(first.get()));
  // A refusal still reaches the requester as a response, distinct from `Closed` and `TimedOut`.
  ASSERT_TRUE(f.answer("perm-2", false, false).ok);
  auto outcome = second.get();
  ASSERT_TRUE(std::holds_alternative<state::PermissionResponse>(outcome));
  EXPECT_FALSE(std::get<state::PermissionResponse>(outcome).approved);
}

TEST(PermissionAnswers, AfterTheTimeOutTheChannelIsClosed) {
  Fixture f;
  auto asked = f.ask("perm-t", 50ms);
  EXPECT_TRUE(std::holds_alternative<state::TimedOut>(asked.get()));
  // The timed-out question leaves its id pending, so the first late answer matches it and fails
  // because nobody is listening. That attempt clears the slot, and the same answer sent again is
  // merely dropped with `null`.
  auto late = f.answer("perm-t", true, false);
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(nlohmann::json::parse(late.json), "Channel closed");
  EXPECT_EQ(f.answer("perm-t", true, false).json, "null");
}

TEST(PermissionAnswers, MalformedAnswersAreRefused) {
  Fixture f;
  // `remember` has no default: leaving it out refuses the whole answer, and the error names the
  // field.
  auto missing = f.shell->invoke("agent_permission_response", {{"response", {{"requestId", "x"}, {"approved", true}}}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("remember"), std::string::npos) << missing.json;
  // `approvedIndices` may be left out, and a batch nobody asked about is no error. The next call
  // differs only in its index of -1, so that value is what gets it refused.
  auto pseudo = f.shell->invoke("agent_pseudo_response", {{"response", {{"batchId", "b"}, {"approved", true}}}});
  EXPECT_TRUE(pseudo.ok) << pseudo.json;
  auto wrong = f.shell->invoke("agent_pseudo_response",
                               {{"response", {{"batchId", "b"}, {"approved", true}, {"approvedIndices", {-1}}}}});
  EXPECT_FALSE(wrong.ok);
}

TEST(PseudoAnswers, CarryTheApprovedIndices) {
  Fixture f;
  // `asked` is declared after `f`, so even if an assertion returns early its destructor waits for
  // the thread before the captured fixture goes away.
  auto asked = std::async(std::launch::async, [&] {
    return ask_pseudo_batch(*f.channel, f.shell->app(), PseudoBatchRequest{"batch-1-0", {"a", "b", "c"}, {}}, 30s);
  });
  while (f.channel->pending_batch_id() != "batch-1-0") std::this_thread::yield();
  // The permission slot is untouched by a pseudo question.
  EXPECT_EQ(f.channel->pending_request_id(), "");
  auto reply =
      f.shell->invoke("agent_pseudo_response",
                      {{"response", {{"batchId", "batch-1-0"}, {"approved", true}, {"approvedIndices", {0, 2}}}}});
  ASSERT_TRUE(reply.ok) << reply.json;
  auto outcome = asked.get();
  ASSERT_TRUE(std::holds_alternative<state::PseudoBatchResponse>(outcome));
  // The indices are optional in the response, hence the dereference; the reference stays valid
  // because `outcome` is a named local.
  const auto& indices = *std::get<state::PseudoBatchResponse>(outcome).approved_indices;
  ASSERT_EQ(indices.size(), 2u);
  EXPECT_EQ(indices[0].value, 0u);
  EXPECT_EQ(indices[1].value, 2u);
}

TEST(PermissionApprovals, RememberAndTrustSession) {
  Fixture f;
  f.channel->set_mode(PermissionMode::standard);
  // The braces hold the request id, `approved` and `remember`. In standard mode an approval adds
  // the tool to the list only when `remember` is set.
  apply_approval(*f.channel, "write_file", {"r", true, false});
  EXPECT_TRUE(f.channel->trusted_tools().empty());
  apply_approval(*f.channel, "write_file", {"r", true, true});
  EXPECT_EQ(f.channel->trusted_tools().size(), 1u);
  EXPECT_FALSE(f.channel->auto_approved("write_file"));  // standard still asks
  f.channel->set_mode(PermissionMode::trust_session);
  // In trust_session an approval is enough to trust the tool without `remember`, whereas a refusal
  // adds nothing even with it. The list therefore gains edit_file but not execute_command, in
  // order of approval.
  apply_approval(*f.channel, "edit_file", {"r", true, false});
  apply_approval(*f.channel, "execute_command", {"r", false, true});
  EXPECT_EQ(f.channel->trusted_tools(), (std::vector<std::string>{"write_file", "edit_file"}));
  ASSERT_TRUE(f.shell->invoke("reset_agent_permissions").ok);
  EXPECT_TRUE(f.channel->trusted_tools().empty());
  EXPECT_EQ(f.shell->invoke("get_permission_mode").json, R"("trust_session")");
}

}  // namespace
}  // namespace kestrune::commands::permissions
