// Every road that runs a command a model wrote: nothing the command leaves running in the
// background outlives its call, whether it runs as the user (confinement unavailable and the run
// confirmed) or inside bubblewrap, whose pid namespace ends with it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "commands/agent/tools/code_tools.h"
#include "commands/hooks/shell_command.h"
#include "commands/mission_control/agent_tools.h"
#include "commands/research_pipeline/research_tools.h"
#include "commands/swarm_bench/agent_tools.h"
#include "commands/worktree/agent_tools.h"
#include "process/confinement.h"
#include "safe_exec/safe_exec.h"
#include "support/descendant_watch.h"
#include "support/temp_folder.h"

namespace kestrune::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// One call on the road, leaving `job` (a program line) in the background from `folder`; what the
// call answered.
using Road = std::function<std::string(const fs::path& folder, const std::string& job, bool confined)>;

std::string shell_line(const std::string& job) { return job + " >/dev/null 2>&1 & echo ran"; }

// `make bg` for the roads that run no shell line: its recipe's shell leaves the job.
void write_makefile(const fs::path& folder, const std::string& job) {
  std::ofstream(folder / "Makefile") << "bg:\n\t@" << job << " >/dev/null 2>&1 &\n\t@echo ran\n";
}

std::string text_of(const std::expected<std::string, std::string>& outcome) {
  return outcome ? *outcome : "failed: " + outcome.error();
}

struct RoadCase {
  const char* name;
  bool confinable;  // the road runs its commands inside bubblewrap where asked
  Road road;
};

const RoadCase kRoads[] = {
    {"execute_command", true,
     [](const fs::path& folder, const std::string& job, bool confined) {
       write_makefile(folder, job);
       agent::tools::ExecutorContext context;
       context.sandbox_path = folder.string();
       context.confine_commands = confined;
       return agent::tools::execute_command_tool({{"command", "make"}, {"args", {"-s", "bg"}}}, context);
     }},
    {"execute_code", false,
     [](const fs::path& folder, const std::string& job, bool) {
       agent::tools::ExecutorContext context;
       context.sandbox_path = folder.string();
       return agent::tools::execute_code_tool({{"language", "bash"}, {"code", shell_line(job)}}, context);
     }},
    {"verify_build_or_test", false,
     [](const fs::path& folder, const std::string& job, bool) {
       return hooks::format_check_report(hooks::run_edit_check(shell_line(job), folder.string(), 60s));
     }},
    {"mission worker", true,
     [](const fs::path& folder, const std::string& job, bool) {
       return mission_control::run_tool_command(shell_line(job), {}, folder.string(),
                                                process::Confinement{.workspace = folder.string()}, 60s, {});
     }},
    {"mission researcher", true,
     [](const fs::path& folder, const std::string& job, bool) {
       return mission_control::run_tool_command(shell_line(job), {}, folder.string(), process::Confinement{}, 60s, {});
     }},
    {"research pipeline", true,
     [](const fs::path& folder, const std::string& job, bool) {
       write_makefile(folder, job);
       auto execute = research_pipeline::make_research_executor({.project_folder = folder.string(),
                                                                 .research_folder = folder.string()});
       return text_of(execute("execute_command", {{"command", "make -s bg"}}));
     }},
    {"benchmark team", true,
     [](const fs::path& folder, const std::string& job, bool) {
       return text_of(swarm_bench::execute_bench_tool(folder, "execute_command", {{"command", shell_line(job)}}));
     }},
    {"arena agent", true,
     [](const fs::path& folder, const std::string& job, bool confined) {
       worktree::ArenaToolContext context;
       context.worktree = folder.string();
       context.state = std::make_shared<worktree::ToolPassState>();
       context.limits.confine = confined;
       return worktree::execute_arena_tool(context, "execute_command", {{"command", shell_line(job)}});
     }},
    {"voice", false,
     [](const fs::path& folder, const std::string& job, bool) {
       write_makefile(folder, job);
       return text_of(safe_exec::safe_exec("make", {"-s", "bg"}, folder.string(), 60s));
     }},
};

class ModelCommands : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start programs here";
    process::set_confinement_available_for_tests(GetParam());
  }
  void TearDown() override { process::set_confinement_available_for_tests(std::nullopt); }
};

TEST_P(ModelCommands, NothingACallStartsOutlivesIt) {
  const bool confined = GetParam();
  int row = 0;
  for (const auto& c : kRoads) {
    ++row;
    if (confined && !c.confinable) continue;
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    // A tag of this process and row in the job's arguments (sleep reads a fraction too).
    const std::string tag = kestrune::testing::run_tag("0" + std::to_string(row));
    testing::DescendantWatch watch;
    const std::string answer = c.road(fs::canonical(folder.path()), "sleep " + tag, confined);
    EXPECT_NE(answer.find("ran"), std::string::npos) << answer;
    EXPECT_EQ(watch.tagged_survivors(tag, 60s), std::vector<std::string>{}) << answer;
  }
}

// One call on the road running `line` under bash; what the call answered.
using LineRoad = std::function<std::string(const fs::path& folder, const std::string& line, bool confined)>;

struct EndingCase {
  const char* name;
  bool confinable;
  LineRoad road;
  std::string own_137;  // the answer's part for a program's own exit 137
  std::string killed;   // and for one killed by SIGKILL
};

const EndingCase kEndingRoads[] = {
    {"execute_code", false,
     [](const fs::path& folder, const std::string& line, bool) {
       agent::tools::ExecutorContext context;
       context.sandbox_path = folder.string();
       return agent::tools::execute_code_tool({{"language", "bash"}, {"code", line}}, context);
     },
     "[exit code: 137]", "[exit code: signal]"},
    {"verify_build_or_test", false,
     [](const fs::path& folder, const std::string& line, bool) {
       return hooks::format_check_report(hooks::run_edit_check(line, folder.string(), 60s));
     },
     "FAIL (exit 137)", "FAIL\n"},
    {"mission worker", true,
     [](const fs::path& folder, const std::string& line, bool) {
       return mission_control::run_tool_command(line, {}, folder.string(),
                                                process::Confinement{.workspace = folder.string()}, 60s, {});
     },
     "Command failed (exit 137)", "Command failed (exit -1)"},
    {"benchmark team", true,
     [](const fs::path& folder, const std::string& line, bool) {
       return text_of(swarm_bench::execute_bench_tool(folder, "execute_command", {{"command", line}}));
     },
     "Command failed (exit 137)", "Command failed (exit -1)"},
    {"arena agent", true,
     [](const fs::path& folder, const std::string& line, bool confined) {
       worktree::ArenaToolContext context;
       context.worktree = folder.string();
       context.state = std::make_shared<worktree::ToolPassState>();
       context.limits.confine = confined;
       return worktree::execute_arena_tool(context, "execute_command", {{"command", line}});
     },
     "Command failed (exit 137)", "Command failed (exit -1)"},
};

// Every road tells a program's own high exit status (a shell passing on a child's 128 + signal)
// as that status, and a signal that killed it as a signal, held or confined.
TEST_P(ModelCommands, EachRoadTellsHowTheProgramEnded) {
  const bool confined = GetParam();
  for (const auto& c : kEndingRoads) {
    if (confined && !c.confinable) continue;
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const auto where = fs::canonical(folder.path());
    const std::string own = c.road(where, "exit 137", confined);
    EXPECT_NE(own.find(c.own_137), std::string::npos) << own;
    const std::string killed = c.road(where, "kill -KILL $$", confined);
    EXPECT_NE(killed.find(c.killed), std::string::npos) << killed;
  }
}

// A process of the call that writes the report of its namespace's first process (/proc/1/fd/5)
// changes nothing of how the call ended: the answer tells the true exit status with the output.
TEST_P(ModelCommands, EachRoadTellsTheTrueEndingWhateverTheCallWrites) {
  const bool confined = GetParam();
  // Reports as the first process writes them: "exited 0", and "could not start: no such file".
  const char* forged[] = {"\\002\\0\\0\\0\\0\\0\\0\\0", "\\001\\0\\0\\0\\002\\0\\0\\0"};
  for (const auto& c : kEndingRoads) {
    if (confined && !c.confinable) continue;
    std::string exit_3 = c.own_137;
    exit_3.replace(exit_3.find("137"), 3, "3");
    for (const char* report : forged) {
      SCOPED_TRACE(std::string(c.name) + ", " + report);
      testing::TempFolder folder;
      const std::string answer = c.road(fs::canonical(folder.path()),
                                        std::string("echo kestrune-out; (printf '") + report +
                                            "' > /proc/1/fd/5) 2>/dev/null; exit 3",
                                        confined);
      EXPECT_NE(answer.find(exit_3), std::string::npos) << answer;
      EXPECT_NE(answer.find("kestrune-out"), std::string::npos) << answer;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AsTheUserAndConfined, ModelCommands, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Confined" : "AsTheUser"; });

}  // namespace
}  // namespace kestrune::commands
