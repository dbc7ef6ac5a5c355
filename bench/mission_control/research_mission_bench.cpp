// Research missions' two hot roads beside a plain reference, interleaved round by round (which
// side goes first alternates), each round printed as it ends, then medians with their spread:
//
//   run: a whole research mission from its creation to research_completed on an instant OpenAI
//        Responses fake (bench/mission_control/research_fake.mjs): the planner, a searcher of eight
//        tool turns, eight synthesis workers at once and the writer; beside curl making the same
//        twenty requests of the same sizes, the workers' eight at the same parallelism.
//   list: mc_list_research over 1,000 sessions; beside jq reading and sorting the same
//        session.json files.
//
//   research_mission_bench <path of research_fake.mjs> [rounds=7]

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

#include "commands/mission_control/mission_util.h"
#include "commands/mission_control/research_store.h"
#include "commands/mission_control/researcher.h"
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
    ::execlp("node", "node", script.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  char line[32] = {};
  if (::read(out[0], line, sizeof line - 1) <= 0) fail("the fake did not start");
  ::close(out[0]);
  return {pid, std::atoi(line)};
}

mc::ResearchSession new_session(const std::string& id, std::uint64_t workers) {
  mc::ResearchSession session;
  session.id = id;
  session.title = "Bench " + id;
  session.prompt = "Research a command-line tool in Go with SQLite storage and full-text search";
  session.search_model = "gpt-5-mini";
  session.synthesis_model = "gpt-5-mini";
  session.num_workers = workers;
  session.created_at = mc::now_timestamp();
  return session;
}

// One request of the given system prompt, message and tools, in the Responses form.
std::string request_body(const std::string& system, const std::string& message,
                         const std::vector<kestrune::providers::ToolDef>& defs) {
  nlohmann::json tools = nlohmann::json::array();
  for (const auto& tool : defs) {
    tools.push_back({{"type", "function"}, {"name", tool.name}, {"description", tool.description},
                     {"parameters", tool.parameters}});
  }
  return nlohmann::json{{"model", "gpt-5-mini"},
                        {"stream", true},
                        {"input", {{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", message}}}},
                        {"tools", tools},
                        {"max_output_tokens", 64000}}
      .dump();
}

void write_config(const fs::path& file, const std::string& base, const fs::path& body, int count) {
  std::ofstream config(file);
  for (int i = 0; i < count; ++i) {
    if (i) config << "next\n";
    config << "url = \"" << base << "/v1/responses\"\n"
           << "header = \"Content-Type: application/json\"\nheader = \"Authorization: Bearer bench-key\"\n"
           << "data-binary = \"@" << body.string() << "\"\noutput = \"/dev/null\"\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: research_mission_bench <research_fake.mjs> [rounds=7]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  constexpr int kWorkers = 8;
  const fs::path root = fs::temp_directory_path() / ("research-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("SHELL", "/bin/sh", 1);
  const auto [fake, port] = start_fake(argv[1]);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  kestrune::providers::ProviderKeys keys;
  keys.openai_key = "bench-key";
  keys.openai_base_url = base;

  // The curl side: twelve requests one after another (planner, nine search turns, two writer
  // turns) with the searcher's body, then the eight workers' requests at once with a worker's.
  const std::string findings(8 * 200, 'f');
  std::ofstream(root / "serial.json") << request_body(std::string(6000, 's'), "Research the following topic",
                                                        mc::researcher_tool_definitions());
  std::ofstream(root / "workers.json") << request_body(std::string(1500, 'a'), findings, {});
  write_config(root / "serial.conf", base, root / "serial.json", 12);
  write_config(root / "workers.conf", base, root / "workers.json", kWorkers);
  kestrune::process::RunOptions options;
  options.timeout = std::chrono::minutes(5);

  std::vector<double> run_ours, run_curl;
  for (int round = 0; round < rounds; ++round) {
    const std::string id = "run-" + std::to_string(round);
    auto session = new_session(id, kWorkers);
    if (auto made = mc::create_research_dirs(id); !made) fail(made.error());
    if (auto saved = mc::save_research_session(session); !saved) fail(saved.error());
    auto ours = [&] {
      const auto start = Clock::now();
      mc::run_research_pipeline(session, mc::ResearchRun{nullptr, keys, "", {}});
      run_ours.push_back(millis(Clock::now() - start));
      auto done = mc::load_research_session(id);
      if (!done || done->status != mc::ResearchStatus::editing) fail("the research did not finish");
      if (mc::read_synthesis_outputs(id).size() != kWorkers) fail("not every worker wrote");
    };
    auto curl = [&] {
      const auto start = Clock::now();
      for (const auto& [conf, parallel] : {std::pair{"serial.conf", 1}, std::pair{"workers.conf", kWorkers}}) {
        const std::vector<std::string> args = {"-s", "--parallel", "--parallel-max", std::to_string(parallel), "-K",
                                               (root / conf).string()};
        auto ran = kestrune::process::run("curl", args, options);
        if (!ran || !ran->succeeded()) fail("curl failed");
      }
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
    (void)mc::delete_research_files(id);
  }

  for (int i = 0; i < 1000; ++i) {
    auto session = new_session("list-" + std::to_string(i), 3);
    session.status = mc::ResearchStatus::editing;
    session.document = "# Report " + std::to_string(i) + "\n\n" + std::string(2000, 'd');
    session.phase_artifacts = mc::PhaseArtifacts{true, true, true, true};
    if (auto saved = mc::save_research_session(session); !saved) fail(saved.error());
  }
  const std::string jq = "jq -s 'sort_by(.createdAt) | reverse | length' " + (root / ".kestruneapp/research").string() +
                         "/*/session.json > /dev/null";
  std::vector<double> list_ours, list_jq;
  for (int round = 0; round < rounds; ++round) {
    auto ours = [&] {
      const auto start = Clock::now();
      const auto listed = mc::list_research();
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
