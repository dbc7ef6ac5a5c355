// The leaderboard over many saved runs: a whole process of ours (load_results, the ratings and the
// grouping, the answer written as the command writes it) against a whole jq process computing the
// same grouping from the same results.json files, in alternating rounds; prints each round and
// the medians with their spread.
//   swarm_leaderboard_bench [ROUNDS] [RUNS_PER_ROUND] [SAVED_RUNS]
//   swarm_leaderboard_bench --once      (one leaderboard under $HOME, written to stdout)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/swarm_bench/bench_records.h"
#include "commands/swarm_bench/metrics.h"
#include "commands/swarm_bench/ratings_store.h"

namespace {

namespace fs = std::filesystem;
namespace sb = kestrune::commands::swarm_bench;

// Times two whole processes that group the same saved runs by model, and prints how their medians
// compare. main fills a temporary home folder through write_runs, then mean_ms starts either this
// same program with --once or the jq line below and waits for it to end. Both children inherit
// HOME from main, and --once relies on it to find the runs, so it has to be set before the first
// timed command. once is the child's side: it answers on stdout, and its exit status tells mean_ms
// whether the time may count.
constexpr const char* kJq =
    "jq -s '[.[] | .teams[]] | group_by(.model) | map({model: .[0].model, runs: length, "
    "totalTasks: (map(.totalPassed + .totalFailed) | add), avgPassRate: (map(.passRate) | add / length), "
    "bestPassRate: (map(.passRate) | max), worstPassRate: (map(.passRate) | min), "
    "totalCost: (map(.totalCost) | add), avgDurationMs: (map(.avgDurationMs) | add / length), "
    "avgIterations: (map(.avgIterationsPerTask) | add / length)}) | sort_by(-.avgPassRate)'";

int once() {
  auto runs = sb::load_results();
  auto ratings = sb::load_model_ratings();
  if (!runs || !ratings) return 1;
  const auto rows = sb::leaderboard(*runs, *ratings);
  std::string text = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) text += (i ? "," : "") + kestrune::records::to_text(rows[i]);
  text += "]\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  // An empty leaderboard counts as a failure, so a child that found no saved runs stops the parent
  // in mean_ms instead of adding a short time to the medians.
  return rows.empty() ? 1 : 0;
}

void write_runs(const fs::path& home, int count) {
  const char* models[] = {"grok-4-1-fast-non-reasoning", "claude-sonnet-4-5", "gpt-5.2", "gemini-3-pro",
                          "deepseek-chat"};
  for (int i = 0; i < count; ++i) {
    sb::BenchmarkResults results;
    results.benchmark_id = "run-" + std::to_string(i);
    results.started_at = 1'700'000'000'000ULL + static_cast<std::uint64_t>(i) * 1000;
    results.completed_at = results.started_at + 600'000;
    results.total_duration_ms = 600'000;
    results.total_tasks = 30;
    for (int t = 0; t < 3; ++t) {
      sb::TeamMetrics m;
      m.team_id = "team-" + std::to_string(t);
      m.team_name = "Team " + std::to_string(t);
      // Three neighbouring models per run, wrapping at the end of the list: run 4 takes entries 4,
      // 0 and 1. No model appears twice in one run.
      m.model = models[(i + t) % 5];
      // Passes range from 0 to 10 and failures from 1 to 10, so the division below never meets
      // zero attempts. Run 1, team 0 has 7 passed and 3 failed, a rate of 0.7; run 1, team 1 has
      // 10 and 10, a rate of 0.5.
      m.total_passed = static_cast<std::uint64_t>((i * 7 + t * 3) % 11);
      m.total_failed = 10 - m.total_passed % 10;
      m.total_attempts = m.total_passed + m.total_failed;
      m.pass_rate = static_cast<double>(m.total_passed) / static_cast<double>(m.total_attempts);
      m.avg_duration_ms = 1000.0 + i + t;
      m.total_cost = 0.01 * (i % 13 + t);
      m.avg_iterations_per_task = 3.5;
      for (const char* c : {"data-structures", "algorithms", "concurrency", "string-processing", "systems"}) {
        m.tasks_by_category[c] = {2, 6};
      }
      for (const char* d : {"easy", "medium", "hard"}) m.tasks_by_difficulty[d] = {3, 10};
      for (std::uint64_t k = 0; k < m.total_attempts; ++k) m.timeline.push_back({results.started_at + k, k / 2, k - k / 2});
      results.teams.push_back(std::move(m));
    }
    const fs::path folder = home / ".kestruneapp" / "benchmarks" / results.benchmark_id;
    fs::create_directories(folder);
    std::ofstream(folder / "results.json") << kestrune::records::to_pretty_text(results);
  }
}

// Mean wall time of one command over the runs, shell start included, which both sides pay alike.
// Any status other than zero ends the whole bench.
double mean_ms(int runs, const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "failed: %s\n", command.c_str());
      std::exit(1);
    }
  }
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / runs;
}

// Takes a copy, so sorting leaves the caller's vector in round order and the iterators main holds
// into it keep their values. An even count gives the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--once") return once();
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const int saved = argc > 3 ? std::atoi(argv[3]) : 500;
  const fs::path home = fs::temp_directory_path() / ("swarm-leaderboard-bench-" + std::to_string(::getpid()));
  // A folder left by an earlier process with the same pid would add its runs to the count.
  fs::remove_all(home);
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  write_runs(home, saved);
  // Resolved here because inside the shell's command line /proc/self would name another process.
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string ours = "'" + self + "' --once >/dev/null";
  const std::string reference =
      "cd '" + (home / ".kestruneapp" / "benchmarks").string() + "' && " + kJq + " */results.json >/dev/null";
  mean_ms(1, ours);  // the page cache holds the files for both sides
  mean_ms(1, reference);
  std::vector<double> our_times, reference_times;
  for (int round = 1; round <= rounds; ++round) {
    // Odd rounds start with our side and even rounds with jq, so neither always runs second. In
    // round 2, a holds jq's time and b ours, and the pushes below put them back in place.
    const bool ours_first = round % 2;
    const double a = mean_ms(runs, ours_first ? ours : reference);
    const double b = mean_ms(runs, ours_first ? reference : ours);
    our_times.push_back(ours_first ? a : b);
    reference_times.push_back(ours_first ? b : a);
    std::printf("round %d: ours %.1f ms, jq %.1f ms\n", round, our_times.back(), reference_times.back());
  }
  fs::remove_all(home);
  const auto [omin, omax] = std::minmax_element(our_times.begin(), our_times.end());
  const auto [rmin, rmax] = std::minmax_element(reference_times.begin(), reference_times.end());
  std::printf("median per leaderboard over %d runs: ours %.1f ms (%.1f-%.1f), jq %.1f ms (%.1f-%.1f), ratio %.3f\n",
              saved, median(our_times), *omin, *omax, median(reference_times), *rmin, *rmax,
              median(our_times) / median(reference_times));
  return 0;
}
