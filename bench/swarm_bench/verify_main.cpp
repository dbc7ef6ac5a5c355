// One attempt's verification against the plain test run: lay_out_task_files + run_go_tests on a
// solved merge-sort workspace, and `go test -v -timeout 30s ./...` from /bin/sh in the same
// folder, in alternating rounds; prints each round and the medians with their spread.
//   swarm_verify_bench [ROUNDS] [RUNS_PER_ROUND]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/swarm_bench/task_bank.h"
#include "commands/swarm_bench/verification.h"

namespace {

namespace fs = std::filesystem;
namespace sb = kestrune::commands::swarm_bench;

// Times our verification of one solved Go task against a plain go test from the shell, both in one
// workspace folder. main sets the three globals here once, and mean_ms and solve read them on each
// run. The shell side never lays out the task files itself, so it depends on main having done so
// before the first round.
fs::path workspace;
sb::BenchTaskFiles files;
std::string solution;

// The stream is a temporary that closes at the end of the statement, so the whole solution is on
// disk before go starts.
void solve() { std::ofstream(workspace / "template.go", std::ios::trunc) << solution; }

double mean_ms(int runs, bool ours) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    if (ours) {
      if (!sb::lay_out_task_files(workspace, files)) std::exit(1);
      // Written after the laying out, so the tests meet the solved code whatever that step leaves
      // in template.go.
      solve();
      if (!sb::run_go_tests(workspace).passed) {
        std::fprintf(stderr, "our run failed\n");
        std::exit(1);
      }
    } else {
      // Repeated though the file already holds the solution, so both sides pay for the same write
      // before their tests.
      solve();
      // GOPROXY=off forbids module downloads, which keeps the network out of the timing.
      const std::string command = "cd '" + workspace.string() +
                                  "' && GOFLAGS=-mod=mod GOPROXY=off go test -v -timeout 30s ./... >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "reference run failed\n");
        std::exit(1);
      }
    }
  }
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / runs;
}

// Sorts its own copy, so the minimum and maximum iterators in main still point at the right values
// when printed.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  workspace = fs::temp_directory_path() / ("swarm-verify-bench-" + std::to_string(::getpid()));
  files = sb::builtin_bench_files("merge-sort").value();
  std::ifstream in(fs::path(KESTRUNE_BENCH_SOLUTIONS) / "merge-sort" / "solution.go");
  std::ostringstream text;
  // Reads the whole file into memory once, so the timed runs only write the solution.
  text << in.rdbuf();
  solution = text.str();
  if (!sb::lay_out_task_files(workspace, files)) return 1;
  mean_ms(1, true);  // warms the Go build cache for both sides
  std::vector<double> ours, reference;
  for (int round = 1; round <= rounds; ++round) {
    // The side that goes first changes each round: in round 1 a is ours, in round 2 a is the
    // shell's and the pushes swap the two back.
    const bool ours_first = round % 2;
    const double a = mean_ms(runs, ours_first);
    const double b = mean_ms(runs, !ours_first);
    ours.push_back(ours_first ? a : b);
    reference.push_back(ours_first ? b : a);
    std::printf("round %d: ours %.1f ms, shell %.1f ms\n", round, ours.back(), reference.back());
  }
  fs::remove_all(workspace);
  const auto [omin, omax] = std::minmax_element(ours.begin(), ours.end());
  const auto [rmin, rmax] = std::minmax_element(reference.begin(), reference.end());
  std::printf("median per verification: ours %.1f ms (%.1f-%.1f), shell %.1f ms (%.1f-%.1f), ratio %.3f\n",
              median(ours), *omin, *omax, median(reference), *rmin, *rmax, median(ours) / median(reference));
  return 0;
}
