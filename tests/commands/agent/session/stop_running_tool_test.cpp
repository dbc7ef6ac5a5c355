// Stop during a tool call: cancel_generation kills the running tool's child program at once,
// whatever time-out the call was given.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "commands/agent/session/agent_session_fixture.h"

namespace kestrune::commands::agent::session::testing {
namespace {

TEST_F(AgentSession, StopKillsTheRunningToolsChild) {
  const std::string fifo = project_ + "/held";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fake_.on("POST", "/v1/responses",
           {fakes::Reply::stream({completed_stream(completed_response(
                "r1", json::array({call_item("c1", "execute_command",
                                             {{"command", "cat"}, {"args", {fifo}}, {"timeout_secs", 300}})})))}),
            fakes::Reply::stream({completed_stream(completed_response("r2", json::array({text_item("late")})))})});
  auto running = std::async(std::launch::async, [&] {
    auto answer = run_request(base_request());
    // A call that never opened the fifo must not leave the test waiting below.
    ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    return answer;
  });
  // Returns once `cat` has opened the fifo, so Stop meets a running child.
  const int held = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  EXPECT_TRUE(invoke("cancel_generation", json::object()).ok);
  // A failure guard only: without the kill the call would run for five minutes.
  ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(running.get()["finalContent"], "Agent stopped by user.");
  // No reader is left once the child is dead: the write end reports an error.
  pollfd end{held, 0, 0};  // no events asked: poll waits for the error alone
  ASSERT_EQ(::poll(&end, 1, 60'000), 1);
  EXPECT_TRUE(end.revents & POLLERR) << end.revents;
  ::close(held);
  EXPECT_EQ(sent_bodies().size(), 1U);
}

}  // namespace
}  // namespace kestrune::commands::agent::session::testing
