// The coding-agent executor against the fake agent program: the argument list, the folder, PATH,
// and how each way of ending becomes a result or an error text.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <thread>

#include "queue_test_support.h"
#include "process/secret_env.h"
#include "task_queue/executor.h"

namespace task_queue {
namespace {

using testing::FakeAgent;

QueueTask task_for(std::string prompt, std::optional<std::string> folder = std::nullopt) {
  return QueueTask::create(std::move(prompt), std::move(folder), 0, 0, {});
}

TEST(CodingAgentExecutor, PassesTheFlagsModelAndPromptAsOneArgument) {
  struct Case {
    bool skip_permissions;
    std::vector<std::string> extra;
    std::string prompt;
    std::vector<std::string> expected;
  };
  const std::string odd = "-rf \"quoted\"\nsecond line  with  spaces";
  const std::vector<Case> cases = {
      {false, {}, "plain", {"-p", "plain", "--output-format", "json"}},
      {true, {"--model", "m1"}, "plain",
       {"-p", "plain", "--output-format", "json", "--dangerously-skip-permissions", "--model", "m1"}},
      {false, {"--model", ""}, odd, {"-p", odd, "--output-format", "json", "--model", ""}},
  };
  for (const auto& c : cases) {
    FakeAgent agent;
    CodingAgentExecutor executor({"claude", c.extra, c.skip_permissions});
    auto result = executor.execute(task_for(c.prompt, agent.home.str()), {});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->output, R"({"type":"result","result":"done"})");
    EXPECT_EQ(result->exit_code, 0);
    EXPECT_FALSE(result->cost);
    EXPECT_EQ(agent.arguments(), c.expected);
    EXPECT_EQ(agent.folder(), std::filesystem::canonical(agent.home.path()).string());
  }
}

TEST(CodingAgentExecutor, EndingsBecomeResultsOrErrors) {
  struct Case {
    std::string prompt;
    std::optional<std::string> output;  // success with this output, else the error below
    std::optional<int> exit_code;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"@exit2", std::nullopt, std::nullopt, "claude exited exit status: 2: boom\n"},
      {"@kill9", std::nullopt, std::nullopt, "claude exited signal: 9 (SIGKILL): (no output)"},
      {"@exit137", std::nullopt, std::nullopt, "claude exited exit status: 137: passed on\n"},
      {"@empty", "", 0, ""},
      {"@json1", "{}", 1, ""},
  };
  for (const auto& c : cases) {
    FakeAgent agent;
    CodingAgentExecutor executor({"claude", {}, true});
    auto result = executor.execute(task_for(c.prompt), {});
    if (c.output) {
      ASSERT_TRUE(result) << c.prompt << ": " << result.error();
      EXPECT_EQ(result->output, *c.output) << c.prompt;
      EXPECT_EQ(result->exit_code, c.exit_code) << c.prompt;
    } else {
      ASSERT_FALSE(result) << c.prompt;
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

// However the program is held (its jobs end with the task), one that cannot be started says so
// and why, not that it ran and failed.
TEST(CodingAgentExecutor, MissingProgramOrFolderFailsToSpawn) {
  FakeAgent agent;
  testing::TempFolder bin;
  const auto not_executable = bin.path() / "not-executable";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  const auto no_interpreter = bin.path() / "no-interpreter";
  std::ofstream(no_interpreter) << "#!/nonexistent/interpreter\n";
  std::filesystem::permissions(no_interpreter, std::filesystem::perms::owner_all);
  struct Case {
    std::string program;
    std::optional<std::string> folder;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no-such-agent-program", std::nullopt, "spawn claude: No such file or directory"},
      {not_executable.string(), std::nullopt, "spawn claude: Permission denied"},
      {no_interpreter.string(), std::nullopt, "spawn claude: No such file or directory"},
      {"claude", (agent.home.path() / "gone").string(), "spawn claude: No such file or directory"},
  };
  for (const auto& c : cases) {
    CodingAgentExecutor executor({c.program, {}, true});
    auto result = executor.execute(task_for("x", c.folder), {});
    ASSERT_FALSE(result) << c.program;
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(CodingAgentExecutor, PutsHomeToolFoldersFirstOnPath) {
  FakeAgent agent;
  const std::string path = std::getenv("PATH");
  CodingAgentExecutor executor({std::string(KESTRUNE_FAKE_AGENT_DIR) + "/claude", {}, true});
  ASSERT_TRUE(executor.execute(task_for("x"), {}));
  EXPECT_EQ(agent.path(), agent.home.str() + "/.cargo/bin:" + agent.home.str() + "/.local/bin:" + path);
}

TEST(CodingAgentExecutor, AProgramInHomesLocalBinIsFoundAndOutputIsKeptLossily) {
  FakeAgent agent;
  testing::TempFolder bin;
  agent.env.set("PATH", "/usr/bin:/bin");
  std::filesystem::create_directories(agent.home.path() / ".local" / "bin");
  const auto script = agent.home.path() / ".local" / "bin" / "claude";
  std::ofstream(script) << "#!/bin/sh\nprintf 'ok\\377'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  CodingAgentExecutor executor({"claude", {}, true});
  auto result = executor.execute(task_for("x"), {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->output, "ok\xEF\xBF\xBD");
}

// The program hides its keys from what it starts; the coding agent works for the user and still
// gets the key it would have inherited.
TEST(CodingAgentExecutor, TheAgentGetsTheUsersKeyThatTheProgramHidFromItsChildren) {
  FakeAgent agent;
  agent.env.set("PATH", "/usr/bin:/bin")
      .set("ANTHROPIC_API_KEY", "sk-ant-users-own")
      .set("AWS_SECRET_ACCESS_KEY", "aws-users-own");  // none of the program's own, as inherited
  std::filesystem::create_directories(agent.home.path() / ".local" / "bin");
  const auto script = agent.home.path() / ".local" / "bin" / "claude";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s %s' \"${ANTHROPIC_API_KEY-unset}\" \"${AWS_SECRET_ACCESS_KEY-unset}\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  kestrune::process::hide_own_keys_from_children();
  ASSERT_EQ(std::getenv("ANTHROPIC_API_KEY"), nullptr);
  ASSERT_EQ(std::getenv("AWS_SECRET_ACCESS_KEY"), nullptr);
  CodingAgentExecutor executor({"claude", {}, true});
  auto result = executor.execute(task_for("x"), {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->output, "sk-ant-users-own aws-users-own");
}

TEST(CodingAgentExecutor, AStopRequestKillsTheProgramsProcessGroup) {
  FakeAgent agent;
  CodingAgentExecutor executor({"claude", {}, true});
  std::stop_source stop;
  std::thread stopper([&] {
    const auto pid_file = agent.record.path() / "sleeping.pid";
    while (!std::filesystem::exists(pid_file) || testing::read_file(pid_file).empty())
      std::this_thread::yield();
    stop.request_stop();
  });
  auto result = executor.execute(task_for("@sleep"), stop.get_token());
  stopper.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "claude cancelled");
  // Neither the agent nor its sleeping child is left.
  EXPECT_FALSE(agent.left_running(std::chrono::seconds(10)));
}

TEST(CodingAgentExecutor, NothingTheAgentLeftRunningOutlivesTheTask) {
  FakeAgent agent;
  CodingAgentExecutor executor({"claude", {}, true});
  auto result = executor.execute(task_for("@leave"), {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->output, R"({"type":"result","result":"done"})");
  EXPECT_FALSE(testing::read_file(agent.record.path() / "left.pid").empty());
  // Killed with the agent's run when the agent ended.
  EXPECT_FALSE(agent.left_running(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace task_queue
