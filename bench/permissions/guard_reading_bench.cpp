// The guard's reading of the files a command names, beside the programs themselves, on a tree of
// 19,900 entries (100 folders of 198 files): what an approval's judgment of `grep -r`, `rg`, `ls -R`
// and `du` costs next to running them, and the worst words for the reading, each of which is judged
// within one budget per call: one word naming the tree 257 times, and a glob whose listing grows
// with the square of the tree. A reading walk looks at each file's count of names: `grep -rn TODO
// src` over a tree past the budget (asked once 20,000 entries are read), and `grep -r` over a pnpm
// install of 1,050 files, each a hard link of its package store's entry (found in the store, so
// none is asked about). A cargo project of about 25,000 entries, more than a call may walk, whose
// target/debug/app and target/debug/deps/app-<hash> are one file: `wc -c target/debug/app`, not
// asked about; and the same in one whose deps/ holds 8,720 entries, as a larger project's does.
// The figure to read is the time of one verdict (or one run of the program), the median over the
// repetitions.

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

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 198;

// pnpm's install of one package: its files below node_modules/.pnpm, each a hard link of the
// store's entry named by the SHA-512 of what it holds, the store in the data folder.
constexpr int kPackageFiles = 1050;
const std::string kPackage = "node_modules/.pnpm/lodash@4.17.21/node_modules/lodash";

void make_package(const fs::path& root) {
  const fs::path package = root / "P" / kPackage;
  std::vector<std::string> names;
  for (int f = 0; f < kPackageFiles; ++f) {
    const std::string name = (f < kPackageFiles / 3 ? "fp/" : "") + ("m" + std::to_string(f) + ".js");
    fs::create_directories((package / name).parent_path());
    std::ofstream(package / name) << "module.exports = function m" << f << "() { return " << f << "; };\n";
    names.push_back(name);
  }
  kestrune::process::RunOptions options;
  options.working_dir = package.string();
  options.output_cap = 1 << 20;
  auto sums = kestrune::process::run("sha512sum", names, options);
  if (!sums || !sums->succeeded()) std::exit(1);
  const fs::path files = root / "data" / "pnpm" / "store" / "v3" / "files";
  const std::string& out = sums->out.bytes;
  for (std::size_t at = 0; at < out.size();) {
    const auto end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    const std::string hex = line.substr(0, 128);
    fs::create_directories(files / hex.substr(0, 2));
    fs::create_hard_link(package / line.substr(130), files / hex.substr(0, 2) / hex.substr(2));
  }
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
}

// The project: big/ with the tree, src/ with one past the budget, and the package, made once.
const std::string& project() {
  static const std::string folder = [] {
    const fs::path root = fs::temp_directory_path() / ("guard-reading-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const auto& [tree, folders] : {std::pair{"big", kFolders}, std::pair{"src", kFolders + 2}})
      for (int d = 0; d < folders; ++d) {
        const fs::path folder = root / "P" / tree / ("d" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) std::ofstream(folder / ("f" + std::to_string(f) + ".txt")) << "text\n";
      }
    make_package(root);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::temp_directory_path() / ("guard-reading-bench-" + std::to_string(::getpid())), ignored);
    });
    return (root / "P").string();
  }();
  return folder;
}

// A cargo project's build tree: the program and its copy in deps/ one file (cargo links them),
// the crates' libraries, build script outputs, fingerprints and the incremental caches.
constexpr int kCrates = 200;
constexpr int kIncrementalFolders = 20;
constexpr int kIncrementalFiles = 1093;

void touch(const fs::path& file) { std::ofstream(file) << "x"; }

void make_cargo_project(const fs::path& root, int deps_crates) {
  fs::remove_all(root);
  const fs::path debug = root / "target" / "debug";
  for (const char* sub : {"deps", "build", "examples", "incremental", ".fingerprint"})
    fs::create_directories(debug / sub);
  fs::create_directories(root / "src");
  std::ofstream(root / "Cargo.toml") << "[package]\nname = \"app\"\n";
  std::ofstream(root / "src" / "main.rs") << "fn main() {}\n";
  std::ofstream(debug / "deps" / "app-0f1e2d3c4b5a6978") << std::string(1 << 16, 'x');
  fs::create_hard_link(debug / "deps" / "app-0f1e2d3c4b5a6978", debug / "app");
  touch(debug / "app.d");
  touch(debug / "deps" / "app-0f1e2d3c4b5a6978.d");
  for (int c = 0; c < deps_crates; ++c) {
    const std::string crate = "crate" + std::to_string(c) + "-" + std::to_string(1000000 + c);
    for (const char* ending : {".rlib", ".rmeta", ".d"}) touch(debug / "deps" / ("lib" + crate + ending));
    if (c >= kCrates) continue;
    fs::create_directories(debug / ".fingerprint" / crate);
    for (const char* name : {"lib", "lib.json", "dep-lib", "invoked.timestamp"})
      touch(debug / ".fingerprint" / crate / name);
    if (c % 2 == 0) {
      fs::create_directories(debug / "build" / crate / "out");
      for (const char* name : {"output", "root-output", "stderr"}) touch(debug / "build" / crate / name);
      for (int f = 0; f < 10; ++f) touch(debug / "build" / crate / "out" / ("gen" + std::to_string(f) + ".rs"));
    }
  }
  for (int i = 0; i < kIncrementalFolders; ++i) {
    const fs::path session = debug / "incremental" / ("app-" + std::to_string(i)) / "s-session";
    fs::create_directories(session);
    for (int f = 0; f < kIncrementalFiles; ++f) touch(session / ("cgu" + std::to_string(f) + ".o"));
  }
}

// Made once for the run, named by the crates in deps/.
template <int kDepsCrates>
fs::path cargo_root() {
  return fs::temp_directory_path() /
         ("guard-reading-bench-cargo" + std::to_string(kDepsCrates) + "-" + std::to_string(::getpid()));
}

template <int kDepsCrates>
const std::string& cargo_project() {
  static const std::string folder = [] {
    make_cargo_project(cargo_root<kDepsCrates>(), kDepsCrates);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(cargo_root<kDepsCrates>(), ignored);
    });
    return cargo_root<kDepsCrates>().string();
  }();
  return folder;
}

// deps/ of 8,720 entries: the crates' three files each, the program and its dependency list.
constexpr int kLargeDepsCrates = 2906;

std::string arguments(std::string_view line) { return nlohmann::json({{"command", line}}).dump(); }

// One verdict as an approval takes it: what the call covers, after reading what it names. The
// line is one a shell reads (execute_command's words reach its program unexpanded).
// A call not asked about says nothing of files of several names either.
void guard(benchmark::State& state, std::string_view line, bool asks, const std::string& folder = project()) {
  const std::string args = arguments(line);
  for (auto _ : state) {
    auto cover = permissions::command_cover("verify_build_or_test", args, folder);
    if (cover.ask_reason.has_value() != asks || (!asks && cover.note))
      state.SkipWithError(("unexpected verdict: " + cover.ask_reason.value_or(cover.note.value_or("none"))).c_str());
    benchmark::DoNotOptimize(cover);
  }
}

void program(benchmark::State& state, std::vector<std::string> words, const std::string& folder = project()) {
  const std::string name = words.front();
  words.erase(words.begin());
  kestrune::process::RunOptions options;
  options.working_dir = folder;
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
// src/ holds 20,298 entries: the walk reads the budget's 20,000 and asks.
void BM_Guard_GrepPastTheBudget(benchmark::State& state) { guard(state, "grep -rn TODO src", true); }
void BM_Program_GrepPastTheBudget(benchmark::State& state) { program(state, {"grep", "-rn", "TODO", "src"}); }
void BM_Guard_GrepPackage(benchmark::State& state) { guard(state, "grep -r x " + kPackage, false); }
void BM_Program_GrepPackage(benchmark::State& state) { program(state, {"grep", "-r", "x", kPackage}); }
void BM_Guard_CargoLink(benchmark::State& state) {
  guard(state, "wc -c target/debug/app", false, cargo_project<kCrates>());
}
void BM_Program_CargoLink(benchmark::State& state) {
  program(state, {"wc", "-c", "target/debug/app"}, cargo_project<kCrates>());
}
void BM_Guard_CargoLinkLargeDeps(benchmark::State& state) {
  guard(state, "wc -c target/debug/app", false, cargo_project<kLargeDepsCrates>());
}
void BM_Program_CargoLinkLargeDeps(benchmark::State& state) {
  program(state, {"wc", "-c", "target/debug/app"}, cargo_project<kLargeDepsCrates>());
}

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
READING_BENCH(BM_Guard_GrepPastTheBudget);
READING_BENCH(BM_Program_GrepPastTheBudget);
READING_BENCH(BM_Guard_GrepPackage);
READING_BENCH(BM_Program_GrepPackage);
READING_BENCH(BM_Guard_CargoLink);
READING_BENCH(BM_Program_CargoLink);
READING_BENCH(BM_Guard_CargoLinkLargeDeps);
READING_BENCH(BM_Program_CargoLinkLargeDeps);

}  // namespace

BENCHMARK_MAIN();
