// Decoding the page's main module from the embedded asset table, as every page load does.

#include <benchmark/benchmark.h>

#include "config/asset_table.h"

namespace {

using kestrune::config::embedded_asset_table;

void BM_DecodeMainModule(benchmark::State& state) {
  const auto& table = embedded_asset_table();
  std::string_view path;
  for (const auto& entry : table.list_assets()) {
    // Vite-style hashed names change with the content, so the module is found by prefix and
    // suffix; if several entries match, the last one listed is used.
    if (entry.path.starts_with("/assets/index-") && entry.path.ends_with(".js")) path = entry.path;
  }
  if (path.empty()) {
    state.SkipWithError("no main module in the asset table");
    return;
  }
  std::size_t decoded = 0;
  for (auto _ : state) {
    auto bytes = table.lookup_asset(path);
    decoded = bytes->size();
    // Keeps the decoded bytes observable, so the optimiser cannot drop the work being timed.
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded));
  state.counters["decoded_bytes"] = static_cast<double>(decoded);
}
BENCHMARK(BM_DecodeMainModule);

void BM_DecodeWholeTable(benchmark::State& state) {
  const auto& table = embedded_asset_table();
  std::size_t decoded = 0;
  for (auto _ : state) {
    // Reset on each pass so that it holds one pass only; the multiplication by the iteration count
    // below supplies the rest. With 10 MB a pass and 3 iterations, 30 MB are reported.
    decoded = 0;
    for (const auto& entry : table.list_assets()) decoded += table.lookup_asset(entry.path)->size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded));
}
BENCHMARK(BM_DecodeWholeTable);

}  // namespace
