// The guard's judgment of git's printing forms beside git itself, in a repository of 5,000
// commits and 20,000 files that keeps an unchanged .env.example and a test .pem: `git log -p -5`,
// `git diff`, `git show` and `git stash show -p`, each as an approval judges it (what the call
// covers) and as the command runs. The figure to read is the time of one verdict (or one run of
// git), the median over the repetitions; the goal is at most twice the command plus 10 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/permissions/tool_guards.h"
#include "process/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrune::commands;

constexpr int kFiles = 20000;
constexpr int kCommits = 5000;

fs::path root() { return fs::temp_directory_path() / ("git-guard-bench-" + std::to_string(::getpid())); }

void must(const std::string& line) {
  if (std::system(line.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", line.c_str());
    std::exit(1);
  }
}

// The repository, made once with fast-import: every file in the first commit, then one file
// changed per commit; a stash and a change in the work tree on top.
const std::string& project() {
  static const std::string folder = [] {
    const fs::path repo = root();
    fs::remove_all(repo);
    fs::create_directories(repo);
    const fs::path stream = repo.parent_path() / (repo.filename().string() + ".import");
    {
      std::ofstream out(stream, std::ios::binary);
      const auto blob = [&](const std::string& text) { out << "data " << text.size() << "\n" << text << "\n"; };
      const auto commit = [&](int n) {
        out << "commit refs/heads/main\ncommitter B <b@example.com> " << 1700000000 + n << " +0000\n";
        blob("commit " + std::to_string(n));
      };
      commit(0);
      for (int f = 0; f < kFiles - 2; ++f) {
        out << "M 100644 inline src/d" << f / 200 << "/f" << f << ".txt\n";
        blob("file " + std::to_string(f) + "\n");
      }
      out << "M 100644 inline .env.example\n";
      blob("KEY=\n");
      out << "M 100644 inline tests/fixture.pem\n";
      blob("-----BEGIN CERTIFICATE-----\n");
      for (int n = 1; n < kCommits; ++n) {
        commit(n);
        const int f = (n * 7) % (kFiles - 2);
        out << "M 100644 inline src/d" << f / 200 << "/f" << f << ".txt\n";
        blob("file " + std::to_string(f) + " change " + std::to_string(n) + "\n");
      }
    }
    const std::string at = "cd '" + repo.string() + "' && ";
    must(at + "git init -q -b main && git fast-import --quiet < '" + stream.string() + "' && git reset -q --hard main");
    fs::remove(stream);
    must(at + "echo stashed >> src/d1/f200.txt && git -c user.name=B -c user.email=b@example.com stash -q");
    must(at + "echo changed >> src/d2/f400.txt");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(root(), ignored);
    });
    return repo.string();
  }();
  return folder;
}

std::string arguments(std::string_view line) { return nlohmann::json({{"command", line}}).dump(); }

void guard(benchmark::State& state, std::string_view line) {
  const std::string args = arguments(line);
  const std::string& folder = project();
  for (auto _ : state) {
    auto cover = permissions::command_cover("execute_command", args, folder);
    if (cover.ask_reason) state.SkipWithError(("unexpected question: " + *cover.ask_reason).c_str());
    benchmark::DoNotOptimize(cover);
  }
}

void git(benchmark::State& state, std::vector<std::string> words) {
  kestrune::process::RunOptions options;
  options.working_dir = project();
  options.output_cap = 64 * 1024 * 1024;
  words.insert(words.begin(), "--no-pager");
  for (auto _ : state) {
    auto result = kestrune::process::run("git", words, options);
    if (!result || !result->succeeded()) state.SkipWithError("git failed");
    benchmark::DoNotOptimize(result);
  }
}

void BM_Guard_LogPatch5(benchmark::State& state) { guard(state, "git log -p -5"); }
void BM_Git_LogPatch5(benchmark::State& state) { git(state, {"log", "-p", "-5"}); }
void BM_Guard_Diff(benchmark::State& state) { guard(state, "git diff"); }
void BM_Git_Diff(benchmark::State& state) { git(state, {"diff"}); }
void BM_Guard_Show(benchmark::State& state) { guard(state, "git show"); }
void BM_Git_Show(benchmark::State& state) { git(state, {"show"}); }
void BM_Guard_StashShow(benchmark::State& state) { guard(state, "git stash show -p"); }
void BM_Git_StashShow(benchmark::State& state) { git(state, {"stash", "show", "-p"}); }
// Ten of the same form on one line: listed once.
void BM_Guard_TenLogs(benchmark::State& state) {
  std::string line = "git log -p -5";
  for (int i = 1; i < 10; ++i) line += " && git log -p -5";
  guard(state, line);
}

BENCHMARK(BM_Guard_LogPatch5)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Git_LogPatch5)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Guard_Diff)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Git_Diff)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Guard_Show)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Git_Show)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Guard_StashShow)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Git_StashShow)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Guard_TenLogs)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
