// Usage metering against the real engine in memory, each figure beside the same work done by
// SurrealQL inside the engine in the same run:
//  - the usage summary over 100,000 rows (read every row, then group in memory) beside one
//    request of GROUP BY aggregates over the same rows, and beside the bare read of every row;
//  - 10,000 records written through the detached writer (one bound CREATE per record, each
//    under the store's lock) beside one FOR loop of 10,000 CREATEs run inside the engine.

#include <benchmark/benchmark.h>

#include <chrono>

#include "commands/usage/usage_commands.h"
#include "commands/usage/usage_store.h"
#include "db/open.h"
#include "db/query.h"

namespace {

using namespace kestrune;
using commands::usage::UsageRecord;

constexpr std::size_t kSummaryRows = 100'000;
constexpr std::size_t kWrites = 10'000;
constexpr std::size_t kFillBatch = 500;

const char* const kModels[] = {"claude-sonnet-4-6", "gpt-4o", "gemini-2.5-pro", "grok-4", "veo-3.0", "deepseek-chat"};

std::shared_ptr<db::DatabaseHandle> open_store() {
  auto database = db::db_connect_memory();
  if (!database) throw std::runtime_error(database.error());
  return std::make_shared<db::DatabaseHandle>(std::move(*database));
}

std::size_t count_rows(db::DatabaseHandle& handle) {
  auto guard = handle.lock();
  auto rows = db::db_query(*guard->memory, "SELECT count() FROM usage GROUP ALL;");
  if (!rows || rows->empty()) return 0;
  return (*rows)[0]["count"].get<std::size_t>();
}

// 100,000 rows over 60 days, 500 sessions and six models, written in bound batches.
db::DatabaseHandle& summary_store() {
  static std::shared_ptr<db::DatabaseHandle> handle = [] {
    auto store = open_store();
    auto guard = store->lock();
    for (std::size_t start = 0; start < kSummaryRows; start += kFillBatch) {
      nlohmann::json rows = nlohmann::json::array();
      for (std::size_t i = start; i < start + kFillBatch; ++i) {
        char ts[32];
        std::snprintf(ts, sizeof ts, "2025-%02zu-%02zuT%02zu:00:00Z", 1 + (i / 28) % 2 + 1, 1 + i % 28, i % 24);
        rows.push_back({{"ts", ts},
                        {"session_id", "s" + std::to_string(i % 500)},
                        {"model", kModels[i % 6]},
                        {"provider", "p"},
                        {"input_tokens", 1000 + i % 97},
                        {"output_tokens", 200 + i % 31},
                        {"total_cost", 0.001 * static_cast<double>(i % 50)},
                        {"images_generated", i % 3},
                        {"web_searches", i % 2}});
      }
      auto done = db::db_query_bound(
          *guard->memory,
          "INSERT INTO usage (SELECT *, <datetime> ts AS ts FROM $rows);", {{"rows", rows}});
      if (!done) throw std::runtime_error(done.error());
    }
    return store;
  }();
  return *handle;
}

void BM_GetUsageSummary(benchmark::State& state) {
  auto& store = summary_store();
  for (auto _ : state) {
    auto summary = commands::usage::get_usage_summary(store);
    if (!summary || summary->record_count != kSummaryRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(summary);
  }
  state.counters["rows"] = static_cast<double>(kSummaryRows);
}

// The read that the summary starts with, alone: what the engine and the client cost before any
// grouping.
void BM_RawSelectAll(benchmark::State& state) {
  auto& store = summary_store();
  for (auto _ : state) {
    auto guard = store.lock();
    auto answer = guard->memory->query("SELECT * FROM usage ORDER BY ts DESC;");
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_RawSelectAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same groups computed by the engine: totals, by model, session, provider and day.
void BM_SurrealAggregateSummary(benchmark::State& state) {
  auto& store = summary_store();
  constexpr const char* kAggregate =
      "SELECT math::sum(input_tokens) AS input, math::sum(output_tokens) AS output, math::sum(total_cost) AS cost, "
      "count() AS count FROM usage GROUP ALL;"
      "SELECT model, math::sum(input_tokens) AS input, math::sum(output_tokens) AS output, "
      "math::sum(total_cost) AS cost, count() AS count FROM usage GROUP BY model;"
      "SELECT session_id, math::sum(input_tokens) AS input, math::sum(output_tokens) AS output, "
      "math::sum(total_cost) AS cost, count() AS count, time::max(ts) AS first_ts FROM usage GROUP BY session_id;"
      "SELECT provider, math::sum(total_cost) AS cost, count() AS count FROM usage GROUP BY provider;"
      "SELECT time::format(ts, '%Y-%m-%d') AS day, math::sum(input_tokens) AS input, count() AS count "
      "FROM usage GROUP BY day ORDER BY day DESC LIMIT 30;";
  for (auto _ : state) {
    auto guard = store.lock();
    auto answer = guard->memory->query(kAggregate);
    if (!answer) state.SkipWithError(answer.error().message.c_str());
    benchmark::DoNotOptimize(answer);
  }
}

UsageRecord sample(std::size_t i) {
  UsageRecord record = UsageRecord::create();
  record.session_id = "bench-" + std::to_string(i % 50);
  record.model = kModels[i % 6];
  record.source = "bench";
  record.input_tokens = 1000;
  record.output_tokens = 200;
  record.total_cost = 0.01;
  return record;
}

// 10,000 calls of record_usage_event; the time runs until the last row is stored.
void BM_DetachedWriter10k(benchmark::State& state) {
  auto store = open_store();
  db::set_global_db(store);  // the writer reads the process-wide store
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto guard = store->lock();
      (void)db::db_query(*guard->memory, "DELETE usage;");
    }
    const std::size_t before = count_rows(*store);
    state.ResumeTiming();
    for (std::size_t i = 0; i < kWrites; ++i) commands::usage::record_usage_event("", sample(i));
    store->background_writes().wait();
    if (count_rows(*store) < before + kWrites) state.SkipWithError("rows missing after the writes");
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kWrites) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void BM_SurrealForLoop10k(benchmark::State& state) {
  auto store = open_store();
  for (auto _ : state) {
    auto guard = store->lock();
    auto done = guard->memory->query(
        "DELETE usage; FOR $i IN 0..10000 { CREATE usage SET ts = time::now(), session_id = 'bench', "
        "model = 'gpt-4o', provider = 'OpenAI', input_tokens = 1000, output_tokens = 200, total_cost = 0.01, "
        "source = 'bench' };");
    if (!done) state.SkipWithError(done.error().message.c_str());
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kWrites) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

BENCHMARK(BM_GetUsageSummary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SurrealAggregateSummary)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DetachedWriter10k)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SurrealForLoop10k)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
