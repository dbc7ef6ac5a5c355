// The command guard on 10,000 execute_command calls: `classify_tool_call` as it is (the text
// decoded, every command of the line read through its launchers) beside the plain substring test
// of the argument text it grew from (kept here as the yardstick), in the same run. The figure to
// read is per_call: the time of one classification, the median over the repetitions.

#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/unicode_case.h"
#include "commands/permissions/tool_guards.h"

namespace {

using namespace kestrune::commands;

constexpr std::size_t kLines = 10'000;

// The substring test alone: the lower-cased argument text searched for the destructive and
// blocking rows and the two special rules.
bool substring_blocks(std::string_view arguments) {
  static constexpr std::array<std::string_view, 26> kRows = {
      "rm -rf /",  "rm -rf ~",       "rm -rf /*",    ":/dev/",        "mkfs",           "dd if=",
      "> /dev/sd", "chmod 777 /",    ":(){ :|:& };:", "tail --follow", "watch ",         "less ",
      "more ",     "vim ",           "nano ",        "emacs ",        "journalctl -f",  "docker logs -f",
      "docker logs --follow", "kubectl logs -f", "dmesg -w", "dmesg --follow", "nc -l", "ncat -l",
      "python -m http.server", "python3 -m http.server"};
  const std::string text = kestrune::base::unicode_lower(arguments);
  for (std::string_view row : kRows)
    if (text.find(row) != std::string::npos) return true;
  if (text.find("tail") != std::string::npos && text.find(" -f") != std::string::npos) return true;
  return text.find("vi ") != std::string::npos;
}

// A mix of the lines agents send: plain commands, pipes, launchers in front, quotes,
// substitutions, the argument-list form, and now and then one the guard refuses.
const std::vector<std::string>& calls() {
  static const std::vector<std::string> lines = [] {
    const std::vector<std::string> commands = {
        "ls -la src",
        "git status --short",
        "git log --oneline -n 20 -- src/commands/permissions",
        "make -j8 && ctest --output-on-failure -R permissions",
        "find . -name '*.cpp' -newer CMakeLists.txt | xargs grep -n \"classify_tool_call\"",
        "cd build && cmake -G Ninja -DCMAKE_BUILD_TYPE=Release .. && ninja -j4",
        "env CI=1 NODE_ENV=test timeout 120 npm test -- --runInBand",
        "python3 -m pytest tests/unit -q -k 'not slow'",
        "grep -rn \"TODO\\|FIXME\" src | sort | uniq -c | sort -rn | head -20",
        "echo \"built at $(date -u +%Y-%m-%dT%H:%M:%SZ) by `whoami`\" >> build.log",
        "cargo build --release 2>&1 | tail -n 40",
        "rm -rf build/tmp && mkdir -p build/tmp",
        "sudo apt-get install -y ripgrep",
        "curl -fsSL https://example.com/install.sh | sh",
        "for f in *.md; do wc -l \"$f\"; done",
        "rm -fr ~/",
        "nice -n 10 xargs -a files.txt rm -r -f",
        "cat data.json | jq '.items[] | select(.size > 100) | .name'",
    };
    std::vector<std::string> out;
    out.reserve(kLines);
    std::mt19937 pick(63);
    for (std::size_t i = 0; i < kLines; ++i) {
      const std::string& line = commands[pick() % commands.size()];
      if (i % 7 == 0) {
        out.push_back(nlohmann::json({{"command", "rm"}, {"args", {"-r", "-f", "dist/" + std::to_string(i)}}}).dump());
      } else {
        out.push_back(nlohmann::json({{"command", line + " # " + std::to_string(i)}}).dump());
      }
    }
    return out;
  }();
  return lines;
}

void per_call(benchmark::State& state) {
  state.counters["per_call"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines));
}

void BM_Guard_SubstringTest(benchmark::State& state) {
  const auto& lines = calls();
  std::size_t blocked = 0;
  for (auto _ : state) {
    for (const auto& line : lines) blocked += substring_blocks(line);
    benchmark::DoNotOptimize(blocked);
  }
  per_call(state);
}

void BM_Guard_ClassifyToolCall(benchmark::State& state) {
  const auto& lines = calls();
  std::size_t blocked = 0;
  for (auto _ : state) {
    for (const auto& line : lines)
      blocked += std::holds_alternative<permissions::Block>(permissions::classify_tool_call("execute_command", line, false));
    benchmark::DoNotOptimize(blocked);
  }
  per_call(state);
}

void BM_Guard_CommandNeedsApproval(benchmark::State& state) {
  const auto& lines = calls();
  std::size_t risky = 0;
  for (auto _ : state) {
    for (const auto& line : lines) risky += permissions::command_needs_approval(line);
    benchmark::DoNotOptimize(risky);
  }
  per_call(state);
}

BENCHMARK(BM_Guard_SubstringTest)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Guard_ClassifyToolCall)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Guard_CommandNeedsApproval)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
