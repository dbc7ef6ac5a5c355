// The argument records of the conformance table, each made from its own declaration as the
// conformance tests make them, decoded and written back by the records layer, beside
// nlohmann-json parsing and dumping the same bytes. One round reads every fixture once. Run with
// --benchmark_filter=fixtures_ --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true and read each median and its spread.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/agent/session/agent_records.h"
#include "commands/blackboard/blackboard_records.h"
#include "commands/chat/chat_request.h"
#include "commands/conformance/argument_samples.h"
#include "commands/embeddings/embedding_records.h"
#include "commands/hooks/hook_records.h"
#include "commands/mission_control/mission_records.h"
#include "commands/missions/mission_requests.h"
#include "commands/profiles/agent_profile.h"
#include "commands/search/search_records.h"
#include "commands/structured/structured_records.h"
#include "commands/swarm_bench/bench_records.h"
#include "commands/tasks/board.h"
#include "commands/voice/voice_records.h"
#include "records/records.h"

namespace kestrune::records::bench {
namespace {

namespace c = kestrune::commands;

struct Fixture {
  std::string text;
  // Decodes the text; with `write`, writes the value back. Empty on a decoding fault.
  std::function<std::string(const std::string&, bool write)> read;
};

template <class T>
Fixture fixture_of() {
  testing::SampleTexts texts;
  texts.text = "an argument text of a usual length";
  auto read = [](const std::string& text, bool write) -> std::string {
    auto decoded = from_text<T>(text);
    if (!decoded) return {};
    return write ? to_text(*decoded) : std::string(" ");
  };
  // The fixture is the sample as the records layer writes it, so a round gives the same bytes.
  return Fixture{read(testing::sample_value(ops_of<T>(), texts).dump(), true), read};
}

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all{
      fixture_of<c::chat::ChatRequest>(),
      fixture_of<c::agent::session::AgentRequest>(),
      fixture_of<c::hooks::AgentHook>(),
      fixture_of<c::search::SearchRequest>(),
      fixture_of<c::structured::StructuredRequest>(),
      fixture_of<c::embeddings::EmbedRequest>(),
      fixture_of<c::voice::VoiceRequest>(),
      fixture_of<c::missions::MissionRequest>(),
      fixture_of<c::mission_control::ImportPlanRequest>(),
      fixture_of<c::blackboard::WorkflowPhase>(),
      fixture_of<c::tasks::TaskUpdate>(),
      fixture_of<c::profiles::AgentProfile>(),
      fixture_of<c::swarm_bench::BenchmarkConfig>(),
  };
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
    if (fixture.text.empty() || fixture.read(fixture.text, true) != fixture.text) {
      state.SkipWithError("a fixture does not read back to its own bytes");
      return false;
    }
  }
  return true;
}

void fixtures_records_decode_encode(benchmark::State& state) {
  if (!fixtures_sound(state)) return;
  for (auto _ : state)
    for (const auto& fixture : fixtures()) benchmark::DoNotOptimize(fixture.read(fixture.text, true));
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
    for (const auto& fixture : fixtures()) benchmark::DoNotOptimize(fixture.read(fixture.text, false));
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
