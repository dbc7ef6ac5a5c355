// The cost of running a tool's child without the credential variables: `true` started through
// process::run with the scrubbed environment and with the environment as it is, in alternating
// rounds; prints each round's mean per call and the medians.
//   secret_env_bench [ROUNDS] [RUNS_PER_ROUND]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "process/child_process.h"
#include "process/secret_env.h"

namespace {

double mean_ms(int runs, bool scrubbed) {
  namespace process = kestrune::process;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    process::RunOptions options;
    if (scrubbed) process::without_secrets(options);
    auto run = process::run("true", {}, options);
    if (!run || run->exit_code != 0) {
      std::fprintf(stderr, "run failed\n");
      std::exit(1);
    }
  }
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / runs;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 300;
  // Credential variables as a user's session may have them, so the scrub has work to do.
  for (const char* name : {"XAI_API_KEY", "OPENAI_API_KEY", "ANTHROPIC_API_KEY", "GITHUB_TOKEN"})
    setenv(name, "sk-bench-0123456789abcdef", 1);
  std::vector<double> scrubbed, plain;
  for (int round = 1; round <= rounds; ++round) {
    // Alternate which goes first so neither always runs on a warmer cache.
    const bool scrub_first = round % 2;
    const double a = mean_ms(runs, scrub_first);
    const double b = mean_ms(runs, !scrub_first);
    scrubbed.push_back(scrub_first ? a : b);
    plain.push_back(scrub_first ? b : a);
    std::printf("round %d: scrubbed %.3f ms, as is %.3f ms\n", round, scrubbed.back(), plain.back());
  }
  const auto [smin, smax] = std::minmax_element(scrubbed.begin(), scrubbed.end());
  const auto [pmin, pmax] = std::minmax_element(plain.begin(), plain.end());
  std::printf("median per call: scrubbed %.3f ms (%.3f-%.3f), as is %.3f ms (%.3f-%.3f), ratio %.3f\n",
              median(scrubbed), *smin, *smax, median(plain), *pmin, *pmax, median(scrubbed) / median(plain));
  return 0;
}
