// The child programs of agent tools and hooks: none of them sees the program's credentials, and
// a stop kills the running child's whole process group at once.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>

#include "commands/agent/tools/code_tools.h"
#include "commands/hooks/hook_runner.h"
#include "commands/hooks/shell_command.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace kestrune::commands::agent::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

using Tool = std::function<std::string(const json&, const ExecutorContext&)>;

// verify_build_or_test's check run, as its branch calls it.
std::string verify_check(const json& arguments, const ExecutorContext& context) {
  return hooks::format_check_report(hooks::run_edit_check(arguments.at("command").get<std::string>(),
                                                          context.sandbox_path, hooks::verify_timeout(arguments),
                                                          context.stop));
}

std::string hook_command(const json& arguments, const ExecutorContext& context) {
  auto ran = hooks::run_hook_command(arguments.at("command").get<std::string>(), std::nullopt, context.sandbox_path);
  return ran ? ran->stdout_text + ran->stderr_text : ran.error();
}

// The variables planted for the table below: the program's own key names, names it reads a
// credential from elsewhere, and names nobody here knows but shaped like a credential's; beside
// them names that only look alike, which the children keep.
struct Planted {
  const char* name;
  bool secret;
};
constexpr Planted kPlanted[] = {
    {"XAI_API_KEY", true},
    {"ANTHROPIC_API_KEY", true},
    {"GITHUB_TOKEN", true},
    {"GOOGLE_ACCESS_TOKEN", true},           // the Vertex road's token
    {"KESTRUNE_GOOGLE_CLIENT_SECRET", true},  // the sign-in's client secret
    {"AWS_SECRET_ACCESS_KEY", true},
    {"CF_API_TOKEN", true},
    {"BRAVE_API_KEY", true},
    {"APCA_API_SECRET_KEY", true},
    {"PLANTED_KEY", true},
    {"DB_PASSWORD", true},
    {"SESSION_SECRET", true},
    {"my_api_key_file", true},                // the shape judged without case
    {"AWS_SECRET_ACCESS_KEY_ID_OLD", true},   // holds SECRET_ACCESS
    {"KESTRUNE_PLAIN_SETTING", false},
    {"TOKENIZERS_PARALLELISM", false},
    {"KEYBOARD_LAYOUT", false},
    {"GIT_CONFIG_KEY_0", false},
    {"SECRETARY", false},
};

TEST(AgentChildPrograms, SeeNoCredentials) {
  testing::ScopedEnv env;
  for (const auto& planted : kPlanted)
    env.set(planted.name, std::string(planted.secret ? "secret-7f3a-" : "plain-visible-") + planted.name);
  testing::TempFolder folder;
  ExecutorContext context;
  context.sandbox_path = fs::canonical(folder.path()).string();
  struct Case {
    const char* name;
    Tool tool;
    json arguments;
  };
  // Each prints every planted variable it sees as NAME=value, one a line.
  const std::string line = "env";
  const std::vector<Case> cases = {
      {"execute_command", &execute_command_tool, {{"command", "env"}}},
      {"execute_code", &execute_code_tool,
       {{"language", "python"}, {"code", "import os\nfor n, v in os.environ.items():\n    print(n + '=' + v)"}}},
      {"verify check", &verify_check, {{"command", line}}},
      {"hook command", &hook_command, {{"command", line}}},
  };
  for (const auto& c : cases) {
    const std::string output = c.tool(c.arguments, context);
    for (const auto& planted : kPlanted) {
      const std::string seen = std::string(planted.name) + "=";
      if (planted.secret) {
        EXPECT_EQ(output.find(seen), std::string::npos) << c.name << " saw " << planted.name;
      } else {
        EXPECT_NE(output.find(seen + "plain-visible-" + planted.name), std::string::npos)
            << c.name << " lost " << planted.name << ": " << output;
      }
    }
    EXPECT_EQ(output.find("secret-7f3a"), std::string::npos) << c.name << ": " << output;
  }
}

TEST(AgentChildPrograms, StopKillsTheRunningChildsProcessGroupAtOnce) {
  struct Case {
    const char* name;
    Tool tool;
    std::function<json(const std::string& fifo)> arguments;
  };
  // Each child (or its own child) holds the fifo open for reading until it dies; every time-out is
  // far beyond the guard below, so only the stop can end the call in time.
  const std::vector<Case> cases = {
      {"execute_command", &execute_command_tool,
       [](const std::string& fifo) {
         return json{{"command", "tail"}, {"args", {"-f", fifo}}, {"timeout_secs", 120}};
       }},
      {"execute_code", &execute_code_tool,
       [](const std::string& fifo) {
         return json{{"language", "python"},
                     {"code", "import subprocess, time\nsubprocess.Popen(['tail', '-f', " + json(fifo).dump() +
                                  "])\ntime.sleep(100)"}};
       }},
      {"verify check", &verify_check,
       [](const std::string& fifo) {
         return json{{"command", "tail -f '" + fifo + "' & wait"}, {"timeout_sec", 120}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const std::string fifo = (fs::canonical(folder.path()) / "held").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::stop_source stop;
    ExecutorContext context;
    context.sandbox_path = fs::canonical(folder.path()).string();
    context.stop = stop.get_token();
    auto call = std::async(std::launch::async, [&] {
      std::string output = c.tool(c.arguments(fifo), context);
      // A call that ended without ever opening the fifo must not leave the test waiting below.
      ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
      return output;
    });
    // Returns once the child has opened the fifo, so the stop below meets a running child.
    const int held = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    stop.request_stop();
    // A failure guard only: without the stop the call would run for minutes.
    ASSERT_EQ(call.wait_for(60s), std::future_status::ready);
    const std::string output = call.get();
    EXPECT_EQ(output.find("not in the allowed list"), std::string::npos) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    // Stopped, not timed out: the check says the user stopped it.
    if (std::string_view(c.name) == "verify check") {
      EXPECT_EQ(output, "FAIL\n── stderr ──\nCANCELLED: Agent stopped by user\n");
    }
    if (std::string_view(c.name) == "execute_command") {
      EXPECT_EQ(output, "[stderr]\nCANCELLED: Agent stopped by user\n[exit code: signal]");
    }
    // The last reader is gone once the whole group is dead: the write end then reports an error.
    pollfd end{held, 0, 0};  // no events asked: poll waits for the error alone
    ASSERT_EQ(::poll(&end, 1, 60'000), 1);
    EXPECT_TRUE(end.revents & POLLERR) << end.revents;
    ::close(held);
  }
}

}  // namespace
}  // namespace kestrune::commands::agent::tools
