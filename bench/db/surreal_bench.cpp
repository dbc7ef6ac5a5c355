// Our client through the engine host, beside the npm SDK in Node.js against the same engine:
// a one-record SELECT by id, 10,000 records created by one request of 100 bound batches, and
// the start-up of an engine host. The SDK's figures come from sdk_baseline.mjs, run first; the
// counter "ours_per_sdk" is our time divided by the SDK's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "db/surreal/client.h"

namespace {

using namespace kestrune::db::surreal;

double sdk_select_us = 0;
double sdk_batch_ms = 0;

std::shared_ptr<Client> open_bench_client() {
  auto client = Client::connect("mem://", std::chrono::seconds(60));
  if (!client) throw std::runtime_error(client.error().message);
  (void)(*client)->use("bench", "bench");
  (void)(*client)->query("DEFINE TABLE person SCHEMALESS; DEFINE TABLE bench SCHEMALESS;"
                         "CREATE person:1 SET name = 'Ada', age = 36;");
  return *client;
}

void SelectById(benchmark::State& state) {
  auto client = open_bench_client();
  const Object variables{{"id", RecordId{"person", Value(1)}}};
  for (int i = 0; i < 200; ++i) (void)client->query("SELECT * FROM $id", variables);
  for (auto _ : state) {
    auto rows = client->query("SELECT * FROM $id", variables);
    if (!rows) state.SkipWithError(rows.error().message.c_str());
    benchmark::DoNotOptimize(rows);
  }
  state.counters["sdk_us"] = sdk_select_us;
}

// The batch as one request: 100 INSERT statements, each with its own bound array of 100 rows.
std::pair<std::string, Object> batch_query(int round) {
  std::string text;
  Object variables;
  for (int b = 0; b < 100; ++b) {
    text += "INSERT INTO bench $b" + std::to_string(b) + "; ";
    Array rows;
    rows.reserve(100);
    for (int i = 0; i < 100; ++i) {
      const int n = b * 100 + i;
      rows.push_back(Object{{"n", Value(n)}, {"round", Value(round)}, {"label", Value("row " + std::to_string(n))}});
    }
    variables.emplace("b" + std::to_string(b), std::move(rows));
  }
  return {text, variables};
}

void Create10kInOneBatchRequest(benchmark::State& state) {
  auto client = open_bench_client();
  int round = 0;
  for (auto _ : state) {
    auto [text, variables] = batch_query(round++);
    auto done = client->query(text, std::move(variables));
    if (!done) state.SkipWithError(done.error().message.c_str());
    state.PauseTiming();
    (void)client->query("DELETE bench;");
    state.ResumeTiming();
  }
  state.counters["sdk_ms"] = sdk_batch_ms;
}

void EngineHostStartup(benchmark::State& state) {
  for (auto _ : state) {
    auto client = Client::connect("mem://", std::chrono::seconds(60));
    if (!client) state.SkipWithError(client.error().message.c_str());
    state.PauseTiming();
    client = std::unexpected(Error{});
    state.ResumeTiming();
  }
}

// Our per-iteration time over the SDK's, added to the report of each compared benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> with_ratio = runs;
    for (Run& run : with_ratio) {
      const double ours_ns = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond   ? 1e6
                                                          : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                                                                     : 1.0);
      if (run.counters.count("sdk_us") && run.counters["sdk_us"] > 0) {
        run.counters["ours_per_sdk"] = ours_ns / (run.counters["sdk_us"] * 1e3);
      }
      if (run.counters.count("sdk_ms") && run.counters["sdk_ms"] > 0) {
        run.counters["ours_per_sdk"] = ours_ns / (run.counters["sdk_ms"] * 1e6);
      }
    }
    ConsoleReporter::ReportRuns(with_ratio);
  }
};

void run_sdk_baseline() {
  const std::string command = std::string("node ") + KESTRUNE_BENCH_DIR + "/sdk_baseline.mjs 2000 3";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return;
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ::pclose(pipe);
  auto parsed = nlohmann::json::parse(output, nullptr, false);
  if (parsed.is_discarded()) {
    std::cerr << "SDK baseline failed: " << output << "\n";
    return;
  }
  sdk_select_us = parsed.value("select_us", 0.0);
  sdk_batch_ms = parsed.value("batch_ms", 0.0);
  std::cout << "SDK baseline: select " << sdk_select_us << " us, 10k batch " << sdk_batch_ms << " ms\n";
}

}  // namespace

BENCHMARK(SelectById)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(Create10kInOneBatchRequest)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EngineHostStartup)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  run_sdk_baseline();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
