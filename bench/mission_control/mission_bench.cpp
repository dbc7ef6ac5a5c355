// Mission control's two hot roads beside a plain reference, interleaved round by round (which
// side goes first alternates), each round printed as it ends, then medians with their spread:
//
//   run: a planned mission of 50 independent tasks, from the start of the run to
//        mission_completed, every worker one request to an instant OpenAI Responses fake; beside curl
//        making 50 requests of the same size to the same fake at the same parallelism.
//   list: mc_list_missions over 1,000 missions of 5 tasks each; beside jq reading and sorting
//        the same mission.json files.
//
//   mission_bench <path of responses_fake.mjs> [rounds=7] [parallel=4]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/mission_control/mission_store.h"
#include "commands/mission_control/mission_util.h"
#include "commands/mission_control/orchestrator.h"
#include "commands/mission_control/worker.h"
#include "process/child_process.h"

namespace {

namespace fs = std::filesystem;
namespace mc = kestrune::commands::mission_control;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* what, std::vector<double> ours, std::vector<double> reference, const char* name) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / reference[i]);
  std::sort(ratios.begin(), ratios.end());
  std::sort(ours.begin(), ours.end());
  std::sort(reference.begin(), reference.end());
  const double a = ours[ours.size() / 2];
  const double b = reference[reference.size() / 2];
  std::printf("%-5s ours median %8.1f ms [%8.1f, %8.1f]  %s median %8.1f ms [%8.1f, %8.1f]  ratio of medians %.3f, "
              "per round median %.3f [%.3f, %.3f]\n",
              what, a, ours.front(), ours.back(), name, b, reference.front(), reference.back(), a / b,
              ratios[ratios.size() / 2], ratios.front(), ratios.back());
  std::fflush(stdout);
}

// The fake on a loopback port: its pid and port.
std::pair<pid_t, int> start_fake(const std::string& script) {
  int out[2];
  if (::pipe(out) != 0) fail("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::setenv("TURNS", "1", 1);
    ::execlp("node", "node", script.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  char line[32] = {};
  if (::read(out[0], line, sizeof line - 1) <= 0) fail("the fake did not start");
  ::close(out[0]);
  return {pid, std::atoi(line)};
}

mc::Mission planned_mission(const std::string& id, int tasks, const std::string& model) {
  if (auto made = mc::create_mission_dirs(id); !made) fail(made.error());
  mc::Mission mission;
  mission.id = id;
  mission.title = "Bench " + id;
  mission.goal = "Build fifty small pieces";
  mission.status = mc::MissionStatus::planned;
  mission.workspace_path = mc::workspace_dir(id).string();
  mission.default_worker_model = model;
  mission.max_parallel = 4;
  mission.created_at = mc::now_timestamp();
  for (int i = 0; i < tasks; ++i) {
    mc::MissionTask task;
    task.id = "task-" + std::to_string(i);
    task.title = "Piece " + std::to_string(i);
    task.instructions = "Write piece " + std::to_string(i) + " of the project, with its tests and a short note.";
    task.model = model;
    mission.tasks.push_back(std::move(task));
  }
  return mission;
}

// A request body the size of a worker's first turn: its system prompt, its message and tools.
std::string worker_request_body(const mc::Mission& mission) {
  const auto& task = mission.tasks.front();
  nlohmann::json tools = nlohmann::json::array();
  for (const auto& tool : mc::worker_tool_definitions()) {
    tools.push_back({{"type", "function"}, {"name", tool.name}, {"description", tool.description},
                     {"parameters", tool.parameters}});
  }
  return nlohmann::json{{"model", task.model},
                        {"stream", true},
                        {"input",
                         {{{"role", "system"}, {"content", mc::worker_system_prompt({}, "", {}, task, "")}},
                          {{"role", "user"}, {"content", "Execute your assigned task: \"" + task.title +
                                                             "\"\n\nInstructions:\n" + task.instructions}}}},
                        {"tools", tools},
                        {"max_output_tokens", 64000}}
      .dump();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mission_bench <responses_fake.mjs> [rounds=7] [parallel=4]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const int parallel = argc > 3 ? std::atoi(argv[3]) : 4;
  const fs::path root = fs::temp_directory_path() / ("mission-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("SHELL", "/bin/sh", 1);
  const auto [fake, port] = start_fake(argv[1]);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  kestrune::providers::ProviderKeys keys;
  keys.openai_key = "bench-key";
  keys.openai_base_url = base;

  // The curl side: one configuration naming 50 requests of the worker's size.
  const std::string body = worker_request_body(planned_mission("bench-shape", 1, "gpt-5-mini"));
  std::ofstream(root / "body.json") << body;
  {
    std::ofstream config(root / "curl.conf");
    for (int i = 0; i < 50; ++i) {
      if (i) config << "next\n";
      config << "url = \"" << base << "/v1/responses\"\n"
             << "header = \"Content-Type: application/json\"\nheader = \"Authorization: Bearer bench-key\"\n"
             << "data-binary = \"@" << (root / "body.json").string() << "\"\noutput = \"/dev/null\"\n";
    }
  }
  kestrune::process::RunOptions options;
  options.timeout = std::chrono::minutes(5);

  std::vector<double> run_ours, run_curl;
  for (int round = 0; round < rounds; ++round) {
    const std::string id = "run-" + std::to_string(round);
    auto mission = planned_mission(id, 50, "gpt-5-mini");
    mission.max_parallel = static_cast<std::uint64_t>(parallel);
    if (auto saved = mc::save_mission(mission); !saved) fail(saved.error());
    auto ours = [&] {
      const auto start = Clock::now();
      auto running = mc::register_run(id);
      mc::run_mission(nullptr, keys, id, running);
      run_ours.push_back(millis(Clock::now() - start));
      auto done = mc::load_mission(id);
      if (!done || !*done || (*done)->status != mc::MissionStatus::completed) fail("the mission did not complete");
    };
    auto curl = [&] {
      const auto start = Clock::now();
      const std::vector<std::string> args = {"-s", "--parallel", "--parallel-max", std::to_string(parallel), "-K",
                                             (root / "curl.conf").string()};
      auto ran = kestrune::process::run("curl", args, options);
      if (!ran || !ran->succeeded()) fail("curl failed");
      run_curl.push_back(millis(Clock::now() - start));
    };
    if (round % 2 == 0) {
      ours();
      curl();
    } else {
      curl();
      ours();
    }
    std::printf("run round %d: ours %.1f ms, curl %.1f ms\n", round, run_ours.back(), run_curl.back());
    std::fflush(stdout);
    (void)mc::delete_mission_files(id);
  }

  for (int i = 0; i < 1000; ++i) {
    auto mission = planned_mission("list-" + std::to_string(i), 5, "gpt-5-mini");
    if (auto saved = mc::save_mission(mission); !saved) fail(saved.error());
  }
  const std::string jq = "jq -s 'sort_by(.createdAt) | reverse | length' " + (root / ".kestruneapp/missions").string() +
                         "/*/.plan/mission.json > /dev/null";
  std::vector<double> list_ours, list_jq;
  for (int round = 0; round < rounds; ++round) {
    auto ours = [&] {
      const auto start = Clock::now();
      const auto listed = mc::list_missions();
      list_ours.push_back(millis(Clock::now() - start));
      if (listed.size() != 1000) fail("listed " + std::to_string(listed.size()));
    };
    auto plain = [&] {
      const auto start = Clock::now();
      const std::vector<std::string> args = {"-c", jq};
      auto ran = kestrune::process::run("/bin/sh", args, options);
      if (!ran || !ran->succeeded()) fail("jq failed");
      list_jq.push_back(millis(Clock::now() - start));
    };
    if (round % 2 == 0) {
      ours();
      plain();
    } else {
      plain();
      ours();
    }
    std::printf("list round %d: ours %.1f ms, jq %.1f ms\n", round, list_ours.back(), list_jq.back());
    std::fflush(stdout);
  }
  report("run", run_ours, run_curl, "curl");
  report("list", list_ours, list_jq, "jq");
  ::kill(fake, SIGTERM);
  ::waitpid(fake, nullptr, 0);
  fs::remove_all(root);
  return 0;
}
