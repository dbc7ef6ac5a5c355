// The guard's reading of the files a command names, beside the programs themselves, on a tree of
// 19,900 entries (100 folders of 198 files): what an approval's judgment of `grep -r`, `rg`, `ls -R`
// and `du` costs next to running them, and the worst words for the reading, each of which is judged
// within one budget per call: one word naming the tree 257 times, and a glob whose listing grows
// with the square of the tree. The figure to read is the time of one verdict (or one run of the
// program), the median over the repetitions.

#include <benchmark/benchmark.h>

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

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 198;

// The project: big/ with the tree, made once.
const std::string& project() {
  static const std::string folder = [] {
    const fs::path root = fs::temp_directory_path() / ("guard-reading-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (int d = 0; d < kFolders; ++d) {
      const fs::path folder = root / "big" / ("d" + std::to_string(d));
      fs::create_directories(folder);
      for (int f = 0; f < kFilesPerFolder; ++f) std::ofstream(folder / ("f" + std::to_string(f) + ".txt")) << "text\n";
    }
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::temp_directory_path() / ("guard-reading-bench-" + std::to_string(::getpid())), ignored);
    });
    return root.string();
  }();
  return folder;
}

std::string arguments(std::string_view line) { return nlohmann::json({{"command", line}}).dump(); }

// One verdict as an approval takes it: what the call covers, after reading what it names. The
// line is one a shell reads (execute_command's words reach its program unexpanded).
void guard(benchmark::State& state, std::string_view line, bool asks) {
  const std::string args = arguments(line);
  const std::string& folder = project();
  for (auto _ : state) {
    auto cover = permissions::command_cover("verify_build_or_test", args, folder);
    if (cover.ask_reason.has_value() != asks)
      state.SkipWithError(("unexpected verdict: " + cover.ask_reason.value_or("none")).c_str());
    benchmark::DoNotOptimize(cover);
  }
}

void program(benchmark::State& state, std::vector<std::string> words) {
  const std::string name = words.front();
  words.erase(words.begin());
  kestrune::process::RunOptions options;
  options.working_dir = project();
  for (auto _ : state) {
    auto result = kestrune::process::run(name, words, options);
    if (!result) state.SkipWithError("the program did not start");
    benchmark::DoNotOptimize(result);
  }
}

const std::string kManyNames = "big{" + std::string(256, ',') + "}";  // 261 characters, 257 names
const std::string kFewerNames = "big{" + std::string(199, ',') + "}";  // 200 names of one folder

void BM_Guard_GrepRecursive(benchmark::State& state) { guard(state, "grep -r x big", false); }
void BM_Program_GrepRecursive(benchmark::State& state) { program(state, {"grep", "-r", "x", "big"}); }
void BM_Guard_LsRecursive(benchmark::State& state) { guard(state, "ls -R big", false); }
void BM_Program_LsRecursive(benchmark::State& state) { program(state, {"ls", "-R", "big"}); }
// rg reads each folder's ignore files too, for the hidden names they may take back in.
void BM_Guard_RgRecursive(benchmark::State& state) { guard(state, "rg x big", false); }
void BM_Program_RgRecursive(benchmark::State& state) { program(state, {"rg", "x", "big"}); }
void BM_Guard_Du(benchmark::State& state) { guard(state, "du big", false); }
void BM_Program_Du(benchmark::State& state) { program(state, {"du", "big"}); }
// The worst words: the budget ends the reading where one tree's worth has been read. Two folder
// words and the tree itself pass the 20,000 entries together, and are asked.
// 257 names (grep's pattern is none): past the budget, asked before anything is walked.
void BM_Guard_GrepOneWordOf257Folders(benchmark::State& state) { guard(state, "grep -r x " + kManyNames, true); }
// Within it: the folder is walked once, however often it is named.
void BM_Guard_GrepOneWordOf200Folders(benchmark::State& state) { guard(state, "grep -r x " + kFewerNames, false); }
void BM_Guard_GrepTwoFolderWords(benchmark::State& state) { guard(state, "grep -r x big/d1 big/d2 big big", true); }
void BM_Guard_GlobOfTheTreeSquared(benchmark::State& state) { guard(state, "cat big/*/../*/*", true); }
void BM_Guard_GlobOfTheTree(benchmark::State& state) { guard(state, "cat big/*/*", true); }

#define READING_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
READING_BENCH(BM_Guard_GrepRecursive);
READING_BENCH(BM_Program_GrepRecursive);
READING_BENCH(BM_Guard_LsRecursive);
READING_BENCH(BM_Program_LsRecursive);
READING_BENCH(BM_Guard_RgRecursive);
READING_BENCH(BM_Program_RgRecursive);
READING_BENCH(BM_Guard_Du);
READING_BENCH(BM_Program_Du);
READING_BENCH(BM_Guard_GrepOneWordOf257Folders);
READING_BENCH(BM_Guard_GrepOneWordOf200Folders);
READING_BENCH(BM_Guard_GrepTwoFolderWords);
READING_BENCH(BM_Guard_GlobOfTheTreeSquared);
READING_BENCH(BM_Guard_GlobOfTheTree);

}  // namespace

BENCHMARK_MAIN();
