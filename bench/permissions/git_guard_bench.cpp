// The guard's judgment of git's printing forms beside git itself, each guard row paired with a
// row running git with the same words in the same folder. In a repository of 5,000 commits and
// 20,000 files (r20k) that keeps an unchanged .env.example and a test .pem: `git log -p -5`,
// `git log -p --all -3`, `git diff`, `git show`, `git show HEAD`, `git stash show -p`, and ten
// `git log -p -5` on one shell line (judged on a road that reads the line with bash, listed once);
// there and in one of 5,000 commits and 5,000 files (r5k), `git diff` of two revisions (the last
// ten commits' changes, and the last commit's one file);
// in one of 50,000 files, `git show` of its root commit and `git log -p -S file -3`, whose
// listings are larger than the guard keeps at once; and in a superproject of three submodules
// with diff.submodule=diff, `git log -p -3` over three commits each changing all three links and
// `git diff` of their changed work trees. A tracked file of two names (a hard link, both
// names in the project, in folders far apart): `git show` of the commit that added them, in a
// repository of 5,000 files and in one of 20,000 (more entries than a call may walk), and there
// `git show` of the root commit, whose every file is looked at for its count of names. A second
// name made since for a tracked file of a repository of 20,000 files, far from it (a link the
// index does not hold, found there by its tracked name): `cat` of the new name. The figure
// to read is the time of one verdict (or one run of git), the median over the repetitions; the
// goal is at most 1.2 times the command.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/permissions/tool_guards.h"
#include "process/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrune::commands;

constexpr int kFiles = 20000;
constexpr int kFewerFiles = 5000;
constexpr int kCommits = 5000;

fs::path root() { return fs::temp_directory_path() / ("git-guard-bench-" + std::to_string(::getpid())); }

void must(const std::string& line) {
  if (std::system(line.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", line.c_str());
    std::exit(1);
  }
}

// A repository of `files` files, made once with fast-import: every file in the first commit, then
// one file changed per commit; a stash and a change in the work tree on top.
std::string history_repository(const fs::path& repo, int files) {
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
    for (int f = 0; f < files - 2; ++f) {
      out << "M 100644 inline src/d" << f / 200 << "/f" << f << ".txt\n";
      blob("file " + std::to_string(f) + "\n");
    }
    out << "M 100644 inline .env.example\n";
    blob("KEY=\n");
    out << "M 100644 inline tests/fixture.pem\n";
    blob("-----BEGIN CERTIFICATE-----\n");
    for (int n = 1; n < kCommits; ++n) {
      commit(n);
      const int f = (n * 7) % (files - 2);
      out << "M 100644 inline src/d" << f / 200 << "/f" << f << ".txt\n";
      blob("file " + std::to_string(f) + " change " + std::to_string(n) + "\n");
    }
  }
  const std::string at = "cd '" + repo.string() + "' && ";
  must(at + "git init -q -b main && git fast-import --quiet < '" + stream.string() + "' && git reset -q --hard main");
  fs::remove(stream);
  must(at + "echo stashed >> src/d1/f200.txt && git -c user.name=B -c user.email=b@example.com stash -q");
  must(at + "echo changed >> src/d2/f400.txt");
  return repo.string();
}

const std::string& project() {
  static const std::string folder = [] {
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(root(), ignored);
    });
    return history_repository(root(), kFiles);
  }();
  return folder;
}

fs::path fewer_root() { return fs::temp_directory_path() / ("git-guard-bench-r5k-" + std::to_string(::getpid())); }

const std::string& fewer_project() {
  static const std::string folder = [] {
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fewer_root(), ignored);
    });
    return history_repository(fewer_root(), kFewerFiles);
  }();
  return folder;
}

// 50,000 files in the root commit, every one holding the word "file", and a second commit.
constexpr int kLargeFiles = 50000;

// A repository made by git fast-import: a root commit of `files` one-line files, `per_folder` to a
// folder under src/, then whatever `more` adds to the stream; its work tree checked out.
void imported_repository(const fs::path& repo, int files, int per_folder, std::string_view more = {}) {
  fs::remove_all(repo);
  fs::create_directories(repo);
  const fs::path stream = repo.parent_path() / (repo.filename().string() + ".import");
  {
    std::ofstream out(stream, std::ios::binary);
    out << "blob\nmark :1\ndata 5\nfile\n";
    out << "commit refs/heads/main\ncommitter B <b@example.com> 1700000000 +0000\ndata 4\nroot\n";
    for (int f = 0; f < files; ++f) out << "M 100644 :1 src/d" << f / per_folder << "/f" << f << ".txt\n";
    out << more;
  }
  const std::string at = "cd '" + repo.string() + "' && ";
  must(at + "git init -q -b main && git fast-import --quiet < '" + stream.string() + "' && git reset -q --hard main");
  fs::remove(stream);
}

fs::path large_root() { return fs::temp_directory_path() / ("git-guard-bench-large-" + std::to_string(::getpid())); }

const std::string& large_project() {
  static const std::string folder = [] {
    const fs::path repo = large_root();
    imported_repository(repo, kLargeFiles, 250,
                        "commit refs/heads/main\ncommitter B <b@example.com> 1700000001 +0000\ndata 4\nnext\n"
                        "M 100644 inline src/d0/f0.txt\ndata 13\nfile changed\n\n");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(large_root(), ignored);
    });
    return repo.string();
  }();
  return folder;
}

// The root commit of a history repository: every file of its work tree.
std::string root_of(const std::string& folder) {
  kestrune::process::RunOptions options;
  options.working_dir = folder;
  auto result = kestrune::process::run("git", std::vector<std::string>{"rev-list", "--max-parents=0", "HEAD"}, options);
  if (!result || !result->succeeded()) std::exit(1);
  return result->out.bytes.substr(0, result->out.bytes.find('\n'));
}

const std::string& root_commit() {
  static const std::string id = root_of(large_project());
  return id;
}

// A repository of `files` files in its root commit, then one commit adding a file under two
// names, src/d0/linked.txt and docs/linked.txt, one file (a hard link) in the work tree.
std::string linked_repository(const fs::path& repo, int files) {
  imported_repository(repo, files, 200);
  const std::string at = "cd '" + repo.string() + "' && ";
  must(at + "mkdir -p docs && echo linked > src/d0/linked.txt && ln src/d0/linked.txt docs/linked.txt && "
            "git add src/d0/linked.txt docs/linked.txt && "
            "git -c user.name=B -c user.email=b@example.com commit -q -m 'a file of two names'");
  return repo.string();
}

fs::path linked_root(int files) {
  return fs::temp_directory_path() / ("git-guard-bench-link" + std::to_string(files) + "-" + std::to_string(::getpid()));
}

template <int kFilesInRoot>
const std::string& linked_project() {
  static const std::string folder = [] {
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(linked_root(kFilesInRoot), ignored);
    });
    return linked_repository(linked_root(kFilesInRoot), kFilesInRoot);
  }();
  return folder;
}

// A repository of 20,000 tracked files, and since its commit a second name for one of them in
// a folder of its own, not added: the tracked name lies farther than the names listed around.
fs::path added_link_root() {
  return fs::temp_directory_path() / ("git-guard-bench-added-link-" + std::to_string(::getpid()));
}

const std::string& added_link_project() {
  static const std::string folder = [] {
    const fs::path repo = added_link_root();
    imported_repository(repo, kFiles, 200);
    must("cd '" + repo.string() + "' && mkdir notes && ln src/d77/f15432.txt notes/copy.txt");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(added_link_root(), ignored);
    });
    return repo.string();
  }();
  return folder;
}

// A superproject of three submodules, each of a few files; three commits each bump all three
// links; then each submodule's work tree changes a file. diff.submodule=diff in its settings.
fs::path submodules_root() { return fs::temp_directory_path() / ("git-guard-bench-sub-" + std::to_string(::getpid())); }

const std::string& submodules_project() {
  static const std::string folder = [] {
    const fs::path base = submodules_root();
    fs::remove_all(base);
    fs::create_directories(base);
    const std::string commit = "git -c user.name=B -c user.email=b@example.com commit -q";
    const fs::path top = base / "P";
    must("cd '" + base.string() + "' && git init -q -b main P && cd P && echo notes > notes.md && git add -A && " +
         commit + " -m first");
    for (int s = 0; s < 3; ++s) {
      const fs::path library = base / ("S" + std::to_string(s));
      must("git init -q -b main '" + library.string() + "' && cd '" + library.string() +
           "' && for f in 1 2 3 4 5 6 7 8; do echo $f > f$f.txt; done && git add -A && " + commit + " -m first");
      must("cd '" + top.string() + "' && git -c protocol.file.allow=always submodule add -q '" + library.string() +
           "' s" + std::to_string(s));
    }
    must("cd '" + top.string() + "' && " + commit + " -m 'add submodules'");
    for (int n = 1; n <= 3; ++n) {
      for (int s = 0; s < 3; ++s)
        must("cd '" + (top / ("s" + std::to_string(s))).string() + "' && echo " + std::to_string(n) + " >> f" +
             std::to_string(n) + ".txt && " + commit + " -am bump");
      must("cd '" + top.string() + "' && git add s0 s1 s2 && " + commit + " -m 'bump " + std::to_string(n) + "'");
    }
    for (int s = 0; s < 3; ++s) must("cd '" + (top / ("s" + std::to_string(s))).string() + "' && echo dirty >> f8.txt");
    must("cd '" + top.string() + "' && git config diff.submodule diff");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(submodules_root(), ignored);
    });
    return top.string();
  }();
  return folder;
}

std::string arguments(std::string_view line) { return nlohmann::json({{"command", line}}).dump(); }

// One verdict per iteration; `tool`'s road reads the line (execute_command starts one program
// with its words, verify_build_or_test hands the line to bash).
void guard(benchmark::State& state, const std::string& folder, std::string_view line,
           std::string_view tool = "execute_command") {
  const std::string args = arguments(line);
  for (auto _ : state) {
    auto cover = permissions::command_cover(tool, args, folder);
    if (cover.ask_reason || cover.note)
      state.SkipWithError(("unexpected question: " + cover.ask_reason.value_or(*cover.note)).c_str());
    benchmark::DoNotOptimize(cover);
  }
}

// git with the same words, `times` over per iteration.
void git(benchmark::State& state, const std::string& folder, std::vector<std::string> words, int times = 1) {
  kestrune::process::RunOptions options;
  options.working_dir = folder;
  options.output_cap = 64 * 1024 * 1024;
  words.insert(words.begin(), "--no-pager");
  for (auto _ : state) {
    for (int n = 0; n < times; ++n) {
      auto result = kestrune::process::run("git", words, options);
      if (!result || !result->succeeded()) state.SkipWithError("git failed");
      benchmark::DoNotOptimize(result);
    }
  }
}

void BM_Guard_LogPatch5(benchmark::State& state) { guard(state, project(), "git log -p -5"); }
void BM_Git_LogPatch5(benchmark::State& state) { git(state, project(), {"log", "-p", "-5"}); }
void BM_Guard_LogAllPatch3(benchmark::State& state) { guard(state, project(), "git log -p --all -3"); }
void BM_Git_LogAllPatch3(benchmark::State& state) { git(state, project(), {"log", "-p", "--all", "-3"}); }
void BM_Guard_Diff(benchmark::State& state) { guard(state, project(), "git diff"); }
void BM_Git_Diff(benchmark::State& state) { git(state, project(), {"diff"}); }
void BM_Guard_Show(benchmark::State& state) { guard(state, project(), "git show"); }
void BM_Git_Show(benchmark::State& state) { git(state, project(), {"show"}); }
void BM_Guard_ShowHead(benchmark::State& state) { guard(state, project(), "git show HEAD"); }
void BM_Git_ShowHead(benchmark::State& state) { git(state, project(), {"show", "HEAD"}); }
void BM_Guard_StashShow(benchmark::State& state) { guard(state, project(), "git stash show -p"); }
void BM_Git_StashShow(benchmark::State& state) { git(state, project(), {"stash", "show", "-p"}); }
// Two revision words: what the last ten commits changed (ten files), and the last commit's one file.
void BM_Guard_DiffTenCommits(benchmark::State& state) { guard(state, project(), "git diff HEAD~10 HEAD"); }
void BM_Git_DiffTenCommits(benchmark::State& state) { git(state, project(), {"diff", "HEAD~10", "HEAD"}); }
void BM_Guard_DiffLastCommit(benchmark::State& state) { guard(state, project(), "git diff HEAD~1 HEAD"); }
void BM_Git_DiffLastCommit(benchmark::State& state) { git(state, project(), {"diff", "HEAD~1", "HEAD"}); }
void BM_Guard_R5kDiffTenCommits(benchmark::State& state) { guard(state, fewer_project(), "git diff HEAD~10 HEAD"); }
void BM_Git_R5kDiffTenCommits(benchmark::State& state) { git(state, fewer_project(), {"diff", "HEAD~10", "HEAD"}); }
void BM_Guard_R5kDiffLastCommit(benchmark::State& state) { guard(state, fewer_project(), "git diff HEAD~1 HEAD"); }
void BM_Git_R5kDiffLastCommit(benchmark::State& state) { git(state, fewer_project(), {"diff", "HEAD~1", "HEAD"}); }
// Ten of the same form on one line: listed once.
void BM_Guard_TenLogs(benchmark::State& state) {
  std::string line = "git log -p -5";
  for (int i = 1; i < 10; ++i) line += " && git log -p -5";
  guard(state, project(), line, "verify_build_or_test");
}
void BM_Git_TenLogs(benchmark::State& state) { git(state, project(), {"log", "-p", "-5"}, 10); }
void BM_Guard_LargeShowRoot(benchmark::State& state) { guard(state, large_project(), "git show " + root_commit()); }
void BM_Git_LargeShowRoot(benchmark::State& state) { git(state, large_project(), {"show", root_commit()}); }
void BM_Guard_LargeLogSearch(benchmark::State& state) { guard(state, large_project(), "git log -p -S file -3"); }
void BM_Git_LargeLogSearch(benchmark::State& state) { git(state, large_project(), {"log", "-p", "-S", "file", "-3"}); }
void BM_Guard_ShowRoot(benchmark::State& state) {
  guard(state, linked_project<kFiles>(), "git show " + root_of(linked_project<kFiles>()));
}
void BM_Git_ShowRoot(benchmark::State& state) {
  git(state, linked_project<kFiles>(), {"show", root_of(linked_project<kFiles>())});
}
void BM_Guard_TrackedLinkShow(benchmark::State& state) { guard(state, linked_project<kFewerFiles>(), "git show"); }
void BM_Git_TrackedLinkShow(benchmark::State& state) { git(state, linked_project<kFewerFiles>(), {"show"}); }
void BM_Guard_LargeTrackedLinkShow(benchmark::State& state) {
  guard(state, linked_project<kFiles>(), "git show");
}
void BM_Git_LargeTrackedLinkShow(benchmark::State& state) { git(state, linked_project<kFiles>(), {"show"}); }
// The program itself with the same words.
void program(benchmark::State& state, const std::string& folder, std::vector<std::string> words) {
  const std::string name = words.front();
  words.erase(words.begin());
  kestrune::process::RunOptions options;
  options.working_dir = folder;
  for (auto _ : state) {
    auto result = kestrune::process::run(name, words, options);
    if (!result || !result->succeeded()) state.SkipWithError("the program failed");
    benchmark::DoNotOptimize(result);
  }
}

void BM_Guard_CatAddedLink(benchmark::State& state) { guard(state, added_link_project(), "cat notes/copy.txt"); }
void BM_Program_CatAddedLink(benchmark::State& state) {
  program(state, added_link_project(), {"cat", "notes/copy.txt"});
}
void BM_Guard_SubmoduleLog(benchmark::State& state) { guard(state, submodules_project(), "git log -p -3"); }
void BM_Git_SubmoduleLog(benchmark::State& state) { git(state, submodules_project(), {"log", "-p", "-3"}); }
void BM_Guard_SubmoduleDiff(benchmark::State& state) { guard(state, submodules_project(), "git diff"); }
void BM_Git_SubmoduleDiff(benchmark::State& state) { git(state, submodules_project(), {"diff"}); }

#define GIT_GUARD_ROW(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly()

GIT_GUARD_ROW(BM_Guard_LogPatch5);
GIT_GUARD_ROW(BM_Git_LogPatch5);
GIT_GUARD_ROW(BM_Guard_LogAllPatch3);
GIT_GUARD_ROW(BM_Git_LogAllPatch3);
GIT_GUARD_ROW(BM_Guard_Diff);
GIT_GUARD_ROW(BM_Git_Diff);
GIT_GUARD_ROW(BM_Guard_Show);
GIT_GUARD_ROW(BM_Git_Show);
GIT_GUARD_ROW(BM_Guard_ShowHead);
GIT_GUARD_ROW(BM_Git_ShowHead);
GIT_GUARD_ROW(BM_Guard_StashShow);
GIT_GUARD_ROW(BM_Git_StashShow);
GIT_GUARD_ROW(BM_Guard_DiffTenCommits);
GIT_GUARD_ROW(BM_Git_DiffTenCommits);
GIT_GUARD_ROW(BM_Guard_DiffLastCommit);
GIT_GUARD_ROW(BM_Git_DiffLastCommit);
GIT_GUARD_ROW(BM_Guard_R5kDiffTenCommits);
GIT_GUARD_ROW(BM_Git_R5kDiffTenCommits);
GIT_GUARD_ROW(BM_Guard_R5kDiffLastCommit);
GIT_GUARD_ROW(BM_Git_R5kDiffLastCommit);
GIT_GUARD_ROW(BM_Guard_TenLogs);
GIT_GUARD_ROW(BM_Git_TenLogs);
GIT_GUARD_ROW(BM_Guard_LargeShowRoot);
GIT_GUARD_ROW(BM_Git_LargeShowRoot);
GIT_GUARD_ROW(BM_Guard_LargeLogSearch);
GIT_GUARD_ROW(BM_Git_LargeLogSearch);
GIT_GUARD_ROW(BM_Guard_ShowRoot);
GIT_GUARD_ROW(BM_Git_ShowRoot);
GIT_GUARD_ROW(BM_Guard_TrackedLinkShow);
GIT_GUARD_ROW(BM_Git_TrackedLinkShow);
GIT_GUARD_ROW(BM_Guard_LargeTrackedLinkShow);
GIT_GUARD_ROW(BM_Git_LargeTrackedLinkShow);
GIT_GUARD_ROW(BM_Guard_CatAddedLink);
GIT_GUARD_ROW(BM_Program_CatAddedLink);
GIT_GUARD_ROW(BM_Guard_SubmoduleLog);
GIT_GUARD_ROW(BM_Git_SubmoduleLog);
GIT_GUARD_ROW(BM_Guard_SubmoduleDiff);
GIT_GUARD_ROW(BM_Git_SubmoduleDiff);

}  // namespace

BENCHMARK_MAIN();
