#pragma once
// The benchmark driver: selects and orders the tasks, fills the teams' queues, stores the run,
// starts the workers, waits for them (at most a grace period after a cancel) and for the pending
// reviews, closes the run and saves results.json.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "commands/swarm_bench/bench_records.h"
#include "commands/swarm_bench/team_worker.h"
#include "providers/agent_loop.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::swarm_bench {

// The catalogue filtered by category, then by id (an empty list filters nothing), in catalogue
// order.
std::vector<BenchTask> select_tasks(const BenchmarkConfig& config);

// Fisher–Yates driven by xorshift64 from `seed`.
void shuffle_tasks(std::vector<BenchTask>& tasks, std::uint64_t seed);

// Checks the configuration, stores the new run (refused while another one runs) and starts its
// driver in the background; answers the stored run. No teams, a team of concurrency 0 and ids
// that are not plain names are refused: such runs could end only by cancel or write outside
// their folder.
std::expected<BenchmarkRun, std::string> run_benchmark(BenchmarkConfig config, providers::ProviderKeys keys,
                                                       std::shared_ptr<shell::AppHandle> app,
                                                       BenchTimings timings = {});

// The pauses runs started from now on use (tests shorten them).
void set_bench_timings(BenchTimings timings);
BenchTimings bench_timings();

}  // namespace kestrune::commands::swarm_bench
