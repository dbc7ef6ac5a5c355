// Cost of handing work to the worker pool: one task and the wait for its result, and a burst of
// small detached tasks waited for together.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "runtime/task_pool.h"

namespace {

using kestrune::runtime::spawn;

// One task and the wait for it, as a command body run on the pool is awaited.
void BM_SpawnRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    auto done = std::make_shared<std::promise<int>>();
    auto result = done->get_future();
    spawn([done] { done->set_value(1); }, "bench");
    benchmark::DoNotOptimize(result.get());
  }
}
BENCHMARK(BM_SpawnRoundTrip)->UseRealTime();

// A burst of detached tasks, as the usage and telemetry writers hand over rows. The count lives
// on after the benchmark: the last task may still be leaving `notify` when the waiter returns.
struct Burst {
  std::mutex mutex;
  std::condition_variable finished;
  std::ptrdiff_t remaining = 0;
};

void BM_SpawnBurst(benchmark::State& state) {
  static Burst burst;
  const auto count = static_cast<std::ptrdiff_t>(state.range(0));
  for (auto _ : state) {
    {
      std::lock_guard lock(burst.mutex);
      burst.remaining = count;
    }
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      spawn([] {
        std::lock_guard lock(burst.mutex);
        if (--burst.remaining == 0) burst.finished.notify_one();
      }, "bench");
    }
    std::unique_lock lock(burst.mutex);
    burst.finished.wait(lock, [] { return burst.remaining == 0; });
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SpawnBurst)->Arg(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
