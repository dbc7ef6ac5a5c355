// The argument record of every command of the table, each made from its own declaration as the
// conformance tests make it, decoded into a fresh value of its type and written back by the
// records layer through the type-erased entry points, beside nlohmann-json parsing and dumping
// the same bytes. One round reads every fixture once. Run with
// --benchmark_filter=fixtures_ --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true and read each median and its spread.

#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "app/command_names.h"
#include "app/command_table.h"
#include "commands/conformance/argument_samples.h"
#include "records/records.h"

namespace kestrune::records::bench {
namespace {

struct Fixture {
  const TypeOps* ops = nullptr;
  std::string text;
};

// Decodes the text as a fresh value of the fixture's type; with `write`, writes the value back.
// Empty on a decoding fault.
std::string read(const TypeOps& ops, const std::string& text, bool write) {
  void* value = ops.make();
  std::string out;
  if (!detail::decode_text(text, ops, value)) out = write ? detail::encode(ops, value, false) : std::string(" ");
  ops.drop(value);
  return out;
}

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = [] {
    kestrune::testing::SampleTexts texts;
    texts.text = "an argument text of a usual length";
    std::vector<Fixture> out;
    std::set<const TypeOps*> seen;  // a record several commands read is read once a round
    for (std::string_view name : kestrune::testing::kAllCommandNames) {
      const auto* entry = app::find_command(name);
      if (!entry || !entry->command || !entry->command->types.args) continue;
      const TypeOps* ops = entry->command->types.args();
      if (!seen.insert(ops).second) continue;
      // The fixture is the sample as the records layer writes it, so a round gives the same bytes;
      // a type with no default value to decode into leaves it empty, and the run refused.
      out.push_back({ops, ops->make ? read(*ops, kestrune::testing::sample_value(ops, texts).dump(), true) : ""});
    }
    return out;
  }();
  return all;
}

std::int64_t fixture_bytes() {
  std::int64_t bytes = 0;
  for (const auto& fixture : fixtures()) bytes += static_cast<std::int64_t>(fixture.text.size());
  return bytes;
}

// Every fixture must read, and read back to its own bytes.
bool fixtures_sound(benchmark::State& state) {
  for (const auto& fixture : fixtures()) {
    if (fixture.text.empty() || read(*fixture.ops, fixture.text, true) != fixture.text) {
      state.SkipWithError("a fixture does not read back to its own bytes");
      return false;
    }
  }
  return true;
}

void fixtures_records_decode_encode(benchmark::State& state) {
  if (!fixtures_sound(state)) return;
  for (auto _ : state)
    for (const auto& fixture : fixtures()) benchmark::DoNotOptimize(read(*fixture.ops, fixture.text, true));
  state.SetBytesProcessed(state.iterations() * fixture_bytes());
}

void fixtures_nlohmann_parse_dump(benchmark::State& state) {
  if (!fixtures_sound(state)) return;
  for (auto _ : state)
    for (const auto& fixture : fixtures()) benchmark::DoNotOptimize(nlohmann::json::parse(fixture.text).dump());
  state.SetBytesProcessed(state.iterations() * fixture_bytes());
}

void fixtures_records_decode(benchmark::State& state) {
  if (!fixtures_sound(state)) return;
  for (auto _ : state)
    for (const auto& fixture : fixtures()) benchmark::DoNotOptimize(read(*fixture.ops, fixture.text, false));
  state.SetBytesProcessed(state.iterations() * fixture_bytes());
}

void fixtures_nlohmann_parse(benchmark::State& state) {
  if (!fixtures_sound(state)) return;
  for (auto _ : state)
    for (const auto& fixture : fixtures()) benchmark::DoNotOptimize(nlohmann::json::parse(fixture.text));
  state.SetBytesProcessed(state.iterations() * fixture_bytes());
}

BENCHMARK(fixtures_records_decode_encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(fixtures_nlohmann_parse_dump)->Unit(benchmark::kMicrosecond);
BENCHMARK(fixtures_records_decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(fixtures_nlohmann_parse)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrune::records::bench
