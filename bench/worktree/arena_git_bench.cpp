// The git work of wt_create_arena for 8 agents on a repository of 20,000 files (the source
// checked, the arena folders made, 8 worktrees with their branches added, arena.json saved)
// beside 8 `git worktree add` runs made directly; then wt_get_diffs' git work for those 8
// worktrees (diff_stat and diff_files) beside the same git diff runs. Rounds alternate; each
// side's median, minimum and maximum and the ratio of the medians are printed.
//
//   arena_git_bench [files=20000] [rounds=7]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/worktree/arena_store.h"
#include "commands/worktree/worktree_git.h"
#include "process/child_process.h"

namespace {

namespace fs = std::filesystem;
namespace wt = kestrune::commands::worktree;
using Clock = std::chrono::steady_clock;

void must(const fs::path& dir, std::vector<std::string> args) {
  kestrune::process::RunOptions options;
  options.working_dir = dir.string();
  options.timeout = std::chrono::minutes(10);
  auto ran = kestrune::process::run("git", args, options);
  if (!ran || !ran->succeeded()) {
    std::fprintf(stderr, "git %s failed: %s\n", args[0].c_str(), ran ? ran->err.bytes.c_str() : ran.error().c_str());
    std::exit(1);
  }
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* what, std::vector<double> ours, std::vector<double> reference) {
  std::sort(ours.begin(), ours.end());
  std::sort(reference.begin(), reference.end());
  const double a = ours[ours.size() / 2];
  const double b = reference[reference.size() / 2];
  std::printf("%-16s ours median %8.1f ms [%8.1f, %8.1f]  direct median %8.1f ms [%8.1f, %8.1f]  ratio %.3f\n", what, a,
              ours.front(), ours.back(), b, reference.front(), reference.back(), a / b);
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const fs::path root = fs::temp_directory_path() / ("arena-bench-" + std::to_string(::getpid()));
  const fs::path repo = root / "repo";
  fs::create_directories(repo);
  ::setenv("HOME", root.c_str(), 1);
  must(repo, {"init", "-q", "-b", "main"});
  for (int i = 0; i < files; ++i) {
    const auto folder = repo / ("d" + std::to_string(i % 100));
    if (i < 100) fs::create_directories(folder);
    std::ofstream(folder / ("f" + std::to_string(i) + ".txt")) << "line " << i << "\n";
  }
  must(repo, {"add", "-A"});
  must(repo, {"-c", "user.name=B", "-c", "user.email=b@e", "commit", "-q", "-m", "wide"});

  std::vector<double> create_ours, create_direct, diff_ours, diff_direct;
  for (int round = 0; round < rounds; ++round) {
    // Ours: what wt_create_arena does before it starts the run.
    const std::string id = wt::random_uuid();
    auto start = Clock::now();
    auto branch = wt::ensure_source_repo(repo.string());
    fs::create_directories(wt::arena_dir(id) / "worktrees");
    fs::create_directories(wt::arena_dir(id) / ".logs");
    wt::Arena arena;
    arena.id = id;
    arena.source_repo = repo.string();
    arena.source_branch = branch.value_or("");
    for (int a = 0; a < 8; ++a) {
      wt::ArenaAgent agent;
      agent.id = wt::random_uuid().substr(0, 8);
      agent.label = "Agent " + std::to_string(a);
      agent.model = "grok-4";
      agent.worktree_path = wt::agent_worktree_dir(id, "agent-" + std::to_string(a) + "-grok");
      agent.branch_name = "wt-" + id.substr(0, 8) + "-agent-" + std::to_string(a) + "-grok";
      if (!wt::git_worktree_add(repo.string(), agent.worktree_path, agent.branch_name)) std::exit(2);
      arena.agents.push_back(std::move(agent));
    }
    arena.created_at = wt::now_iso8601();
    if (!wt::store::save_arena(arena)) std::exit(3);
    create_ours.push_back(millis(Clock::now() - start));

    // Direct: 8 `git worktree add` runs.
    const fs::path direct = root / ("direct-" + std::to_string(round));
    start = Clock::now();
    for (int a = 0; a < 8; ++a) {
      must(repo, {"worktree", "add", (direct / std::to_string(a)).string(), "-b",
                  "direct-" + std::to_string(round) + "-" + std::to_string(a)});
    }
    create_direct.push_back(millis(Clock::now() - start));

    // One change committed in each of our worktrees, so that the diffs have something to show.
    for (const auto& agent : arena.agents) {
      std::ofstream(fs::path(agent.worktree_path) / "d1" / "f1.txt", std::ios::app) << "changed\n";
      std::ofstream(fs::path(agent.worktree_path) / "new.txt") << "new\n";
      (void)wt::commit_agent_work(agent.worktree_path, "work");
    }
    start = Clock::now();
    std::size_t seen = 0;
    for (const auto& agent : arena.agents) {
      auto summary = wt::diff_stat(agent.worktree_path, arena.source_branch);
      seen += summary.patch.size() + wt::diff_files(agent.worktree_path, arena.source_branch).size();
    }
    diff_ours.push_back(millis(Clock::now() - start));
    start = Clock::now();
    for (const auto& agent : arena.agents) {
      const std::string range = arena.source_branch + "..HEAD";
      for (std::vector<std::string> args : {std::vector<std::string>{"diff", "--stat", range},
                                            std::vector<std::string>{"diff", range},
                                            std::vector<std::string>{"diff", "--name-status", range},
                                            std::vector<std::string>{"diff", "--numstat", range}}) {
        must(agent.worktree_path, args);
      }
    }
    diff_direct.push_back(millis(Clock::now() - start));
    if (seen == 0) std::exit(4);

    for (const auto& agent : arena.agents) wt::remove_agent_worktree(repo.string(), agent, false);
    for (int a = 0; a < 8; ++a) {
      must(repo, {"worktree", "remove", "--force", (direct / std::to_string(a)).string()});
      must(repo, {"branch", "-D", "direct-" + std::to_string(round) + "-" + std::to_string(a)});
    }
    fs::remove_all(wt::arena_dir(id));
  }
  report("create (8 agents)", create_ours, create_direct);
  report("diffs (8 agents)", diff_ours, diff_direct);
  fs::remove_all(root);
  return 0;
}
