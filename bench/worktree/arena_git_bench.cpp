// The git work of wt_create_arena for 8 agents on a repository of 20,000 files (the source
// checked, the arena folders made, 8 worktrees with their branches added, arena.json saved)
// beside 8 `git worktree add` runs made directly; then what wt_get_diffs does for those 8
// worktrees (arena.json read, diff_stat and diff_files per agent) beside the same git diff runs.
// Which side goes first alternates by round; each round is printed as it ends (a run cut short
// still leaves its rounds), then each side's median, minimum and maximum and the median ratio.
// The whole wt_create_arena also starts the agents' provider calls, so its creation step is
// timed here: the source check, the arena folders, the worktrees and branches, arena.json.
//
//   bench/worktree/make_wide_repo.sh /tmp/wide-repo 20000
//   arena_git_bench /tmp/wide-repo [rounds=5]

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

#include "base/uuid.h"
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

[[noreturn]] void fail(const char* what, const std::string& why) {
  std::fprintf(stderr, "%s failed: %s\n", what, why.c_str());
  std::exit(1);
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* what, std::vector<double> ours, std::vector<double> reference) {
  // Round by round ratios first, while both lists still pair up.
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / reference[i]);
  std::sort(ratios.begin(), ratios.end());
  std::sort(ours.begin(), ours.end());
  std::sort(reference.begin(), reference.end());
  const double a = ours[ours.size() / 2];
  const double b = reference[reference.size() / 2];
  std::printf("%-17s ours median %8.1f ms [%8.1f, %8.1f]  direct median %8.1f ms [%8.1f, %8.1f]  "
              "ratio of medians %.3f, per round median %.3f [%.3f, %.3f]\n",
              what, a, ours.front(), ours.back(), b, reference.front(), reference.back(), a / b,
              ratios[ratios.size() / 2], ratios.front(), ratios.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: arena_git_bench <repo made by make_wide_repo.sh> [rounds=5]\n");
    return 2;
  }
  const fs::path repo = fs::absolute(argv[1]);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const fs::path root = fs::temp_directory_path() / ("arena-bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  // The arenas go under this run's own home folder.
  ::setenv("HOME", root.c_str(), 1);

  std::vector<double> create_ours, create_direct, diff_ours, diff_direct;
  for (int round = 0; round < rounds; ++round) {
    const bool ours_first = round % 2 == 0;
    const std::string id = kestrune::base::uuid_v4_text();
    wt::Arena arena;
    const fs::path direct = root / ("direct-" + std::to_string(round));

    // Ours: the creation step of wt_create_arena, before it starts the run.
    auto create_arena = [&] {
      const auto start = Clock::now();
      auto branch = wt::ensure_source_repo(repo.string());
      if (!branch) fail("ensure_source_repo", branch.error());
      fs::create_directories(wt::arena_dir(id) / "worktrees");
      fs::create_directories(wt::arena_dir(id) / ".logs");
      arena.id = id;
      arena.source_repo = repo.string();
      arena.source_branch = *branch;
      arena.status = wt::ArenaStatus::running;
      for (int a = 0; a < 8; ++a) {
        wt::ArenaAgent agent;
        agent.id = kestrune::base::uuid_v4_text().substr(0, 8);
        agent.label = "Agent " + std::to_string(a);
        agent.model = "grok-4";
        agent.worktree_path = wt::agent_worktree_dir(id, "agent-" + std::to_string(a) + "-grok");
        agent.branch_name = "wt-" + id.substr(0, 8) + "-agent-" + std::to_string(a) + "-grok";
        if (auto added = wt::git_worktree_add(repo.string(), agent.worktree_path, agent.branch_name); !added) {
          fail("git_worktree_add", added.error());
        }
        arena.agents.push_back(std::move(agent));
      }
      arena.created_at = wt::now_iso8601();
      if (auto saved = wt::store::save_arena(arena); !saved) fail("save_arena", saved.error());
      create_ours.push_back(millis(Clock::now() - start));
    };
    // Direct: 8 `git worktree add` runs.
    auto create_plain = [&] {
      const auto start = Clock::now();
      for (int a = 0; a < 8; ++a) {
        must(repo, {"worktree", "add", (direct / std::to_string(a)).string(), "-b",
                    "direct-" + std::to_string(round) + "-" + std::to_string(a)});
      }
      create_direct.push_back(millis(Clock::now() - start));
    };
    if (ours_first) {
      create_arena();
      create_plain();
    } else {
      create_plain();
      create_arena();
    }

    // One change committed in each of our worktrees, so that the diffs have something to show;
    // the agents marked completed, as wt_get_diffs only reads completed agents.
    for (auto& agent : arena.agents) {
      std::ofstream(fs::path(agent.worktree_path) / "d1" / "f1.txt", std::ios::app) << "changed\n";
      std::ofstream(fs::path(agent.worktree_path) / "new.txt") << "new\n";
      if (!wt::commit_agent_work(agent.worktree_path, "work")) fail("commit_agent_work", agent.worktree_path);
      agent.status = wt::AgentStatus::completed;
    }
    if (auto saved = wt::store::save_arena(arena); !saved) fail("save_arena", saved.error());

    // Ours: the body of wt_get_diffs.
    auto diffs_arena = [&] {
      const auto start = Clock::now();
      auto loaded = wt::store::load_arena(id);
      if (!loaded || !*loaded) fail("load_arena", loaded ? std::string("not found") : loaded.error());
      std::size_t seen = 0;
      for (const auto& agent : (*loaded)->agents) {
        if (agent.status != wt::AgentStatus::completed) continue;
        auto summary = wt::diff_stat(agent.worktree_path, (*loaded)->source_branch);
        seen += summary.patch.size() + summary.stat.size() +
                wt::diff_files(agent.worktree_path, (*loaded)->source_branch).size();
      }
      diff_ours.push_back(millis(Clock::now() - start));
      if (seen == 0) fail("diffs", "nothing seen");
    };
    // Direct: the same four git diff runs per agent.
    auto diffs_plain = [&] {
      const auto start = Clock::now();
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
    };
    if (ours_first) {
      diffs_arena();
      diffs_plain();
    } else {
      diffs_plain();
      diffs_arena();
    }
    std::printf("round %d: create ours %.1f direct %.1f ms; diffs ours %.1f direct %.1f ms\n", round + 1,
                create_ours.back(), create_direct.back(), diff_ours.back(), diff_direct.back());
    std::fflush(stdout);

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
