// tool_log_stats over a 200,000-line tool-use log, beside jq (Debian's) slurping the same file
// and computing the same counts. The two alternate at random over the repetitions; read the
// median and the standard deviation of each.
//
//   tool_log_bench                       the comparison
//   tool_log_bench --stats-of FOLDER     one statistics call on FOLDER/logs/tool-use.jsonl, printed
//                                        (for timing whole processes beside `jq -s`)

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "commands/tool_log/tool_log_reader.h"
#include "process/child_process.h"

namespace {

using namespace kestrune::commands::tool_log;

constexpr std::size_t kLines = 200'000;

// The same figures as ToolLogStats: equal counts come out in another order than ours.
constexpr const char* kJqProgram = R"jq(
def pairs(f): group_by(f) | map([(.[0] | f), length]) | sort_by(-.[1]);
{total: length, ok: (map(select(.status == "ok")) | length),
 byTool: pairs(.tool), byProvider: pairs(.provider), bySource: pairs(.source),
 avgDurationMs: (if length == 0 then 0 else ((map(.durationMs) | add) / length | floor) end),
 recentErrors: (map(select(.status == "error")) | .[-10:] | reverse)}
| .errors = .total - .ok
)jq";

const std::string& folder() {
  static const std::string path = [] {
    auto dir = std::filesystem::temp_directory_path() / ("tool_log_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "logs");
    std::ofstream out(dir / "logs" / "tool-use.jsonl", std::ios::binary);
    static const char* kTools[] = {"fetch_page", "brave_search", "generate_image", "run_code", "text_to_speech"};
    static const char* kProviders[] = {"web", "brave", "openai", "", "xai", "trellion"};
    static const char* kSources[] = {"chat", "search", "image", "agent", "tts_view"};
    for (std::size_t i = 0; i < kLines; ++i) {
      ToolLogEntry e;
      e.ts = "2025-03-01T10:00:00Z";
      e.tool = kTools[i % 5];
      e.source = kSources[(i / 3) % 5];
      e.provider = kProviders[i % 6];
      e.model = i % 2 ? "gpt-5-mini" : "";
      e.status = i % 17 == 0 ? "error" : i % 29 == 0 ? "ok_js_rendered" : "ok";
      if (e.status == "error") e.error = "request failed: upstream timed out after 30s (" + std::to_string(i) + ")";
      e.duration_ms = 20 + i % 900;
      e.input_summary = "a prompt or a query of moderate length, number " + std::to_string(i);
      e.output_summary = i % 3 ? "a short answer" : "";
      if (i % 4 == 0) e.cost = 0.001 * static_cast<double>(i % 13);
      if (i % 5 == 2) e.images_count = 1;
      out << kestrune::records::to_text(e) << '\n';
    }
    return dir.string();
  }();
  return path;
}

void OursToolLogStats(benchmark::State& state) {
  for (auto _ : state) {
    auto stats = tool_log_stats_of(folder());
    if (stats.total != kLines) state.SkipWithError("wrong total");
    benchmark::DoNotOptimize(stats);
  }
}

void JqSlurp(benchmark::State& state) {
  const std::vector<std::string> args = {"-c", "-s", kJqProgram, tool_log_path(folder())};
  kestrune::process::RunOptions options;
  options.timeout = std::chrono::minutes(5);
  for (auto _ : state) {
    auto run = kestrune::process::run("jq", args, options);
    if (!run || !run->succeeded()) state.SkipWithError("jq failed");
    benchmark::DoNotOptimize(run);
  }
}

BENCHMARK(OursToolLogStats)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(JqSlurp)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--stats-of") == 0) {
    std::cout << kestrune::records::to_text(tool_log_stats_of(argv[2])) << "\n";
    return 0;
  }
  // Defaults: repetitions interleaved at random, only the aggregates reported.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9", interleave = "--benchmark_enable_random_interleaving=true",
              aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  (void)folder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder());
  return 0;
}
