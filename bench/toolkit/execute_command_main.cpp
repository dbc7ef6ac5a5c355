// "execute_command" of one program through the shell tool (guard, process group, capture), RUNS
// times in a row; prints the mean wall time of one call in milliseconds, to set beside hyperfine
// running the same argument vector directly (hyperfine -N). A second line gives the in-process
// figure beside the C library doing the same work in this process: posix_spawnp of the argument
// vector with both streams read to their end through pipes and the child reaped, the two in
// alternating blocks, so what a whole-process timing spends on our own start-up is left out
// (RUNS of ten or more). With --confined the call takes the guarded road of the agents' and
// research commands: bubblewrap around the program, its workspace a fresh temporary folder (the
// first call, before the timing, finds out whether bubblewrap works). Without it the call runs in a
// pid namespace of its own (bubblewrap's, so that no job it starts outlives it), and a third side
// gives the C library starting bubblewrap's namespace around the program: what the call may cost.
//   execute_command_bench [--confined] RUNS PROGRAM [ARG ...]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "process/call_containment.h"
#include "process/confinement.h"
#include "tool_shell_exec/shell_exec_tool.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool ours_once(const tool_shell_exec::ShellExecInput& input) {
  auto result = tool_shell_exec::ShellExecTool::execute(input);
  if (!result || result->exit_code != 0) {
    std::fprintf(stderr, "run failed: %s\n", result ? result->stderr_text.c_str() : result.error().display().c_str());
    return false;
  }
  return true;
}

// The same program with its output captured, by the C library alone.
bool reference_once(std::vector<char*>& argv) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files, err[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  ::close(out[1]);
  ::close(err[1]);
  std::string captured[2];
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  for (int open = spawned == 0 ? 2 : 0; open > 0;) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        captured[i].append(buffer, static_cast<std::size_t>(got));
      } else {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bool confined = argc > 1 && std::string_view(argv[1]) == "--confined";
  if (confined) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: execute_command_bench [--confined] RUNS PROGRAM [ARG ...]\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  tool_shell_exec::ShellExecInput input;
  input.command = argv[2];
  for (int i = 3; i < argc; ++i) input.args.emplace_back(argv[i]);
  input.max_stdout_bytes = input.max_stderr_bytes = 524288;
  std::vector<char*> reference_argv(argv + 2, argv + argc);
  reference_argv.push_back(nullptr);
  // The program in a pid namespace of its own, bubblewrap's reaper its first process.
  std::vector<std::string> held_words = {"bwrap"};
  for (const auto& word : kestrune::process::pid_namespace_options()) held_words.push_back(word);
  for (const char* word : std::initializer_list<const char*>{"--argv0", argv[2], "--"}) held_words.emplace_back(word);
  held_words.insert(held_words.end(), argv + 2, argv + argc);
  std::vector<char*> held_argv;
  for (auto& word : held_words) held_argv.push_back(word.data());
  held_argv.push_back(nullptr);
  const bool held = !confined && kestrune::process::call_containment() == kestrune::process::CallContainment::pid_namespace;
  std::string workspace;
  struct RemoveWorkspace {
    const std::string& path;
    ~RemoveWorkspace() {
      std::error_code error;
      if (!path.empty()) std::filesystem::remove_all(path, error);
    }
  } remove_workspace{workspace};
  if (confined) {
    workspace = (std::filesystem::temp_directory_path() / "execute-command-bench-XXXXXX").string();
    if (!::mkdtemp(workspace.data())) return std::fprintf(stderr, "no workspace\n"), 1;
    input.confinement = kestrune::process::Confinement{.workspace = workspace};
    if (!ours_once(input)) return 1;
    std::printf("confined: %s\n", kestrune::process::confinement_available() ? "bubblewrap" : "no (bubblewrap does not work here)");
  }

  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i)
    if (!ours_once(input)) return 1;
  const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
  std::printf("%.3f ms per call (%d calls)\n", elapsed.count() / runs, runs);

  // Blocks of ten calls each, ours and the reference in turn, the order swapped every block;
  // under ten runs (a whole-process timing of one call) there are none.
  constexpr int kBlock = 10;
  if (runs < kBlock) return 0;
  std::vector<double> ours_ms, reference_ms, held_ms;
  const int sides = held ? 3 : 2;
  for (int block = 0; (block + 1) * kBlock <= runs; ++block) {
    for (int step = 0; step < sides; ++step) {
      // The order turns every block, so that no side always runs on a warmer cache.
      const int side = (step + block) % sides;
      const auto began = Clock::now();
      for (int i = 0; i < kBlock; ++i) {
        const bool ran = side == 0   ? ours_once(input)
                         : side == 1 ? reference_once(reference_argv)
                                     : reference_once(held_argv);
        if (!ran) return 1;
      }
      const double per_call = std::chrono::duration<double, std::milli>(Clock::now() - began).count() / kBlock;
      (side == 0 ? ours_ms : side == 1 ? reference_ms : held_ms).push_back(per_call);
    }
  }
  const auto [omin, omax] = std::minmax_element(ours_ms.begin(), ours_ms.end());
  const auto [rmin, rmax] = std::minmax_element(reference_ms.begin(), reference_ms.end());
  std::printf("in process: ours %.3f ms (%.3f-%.3f), posix_spawnp %.3f ms (%.3f-%.3f), ratio %.2f, %zu blocks of %d\n",
              median(ours_ms), *omin, *omax, median(reference_ms), *rmin, *rmax,
              median(ours_ms) / median(reference_ms), ours_ms.size(), kBlock);
  if (held) {
    const auto [hmin, hmax] = std::minmax_element(held_ms.begin(), held_ms.end());
    std::printf("in its pid namespace: ours %.3f ms, posix_spawnp of bwrap --unshare-pid around it %.3f ms (%.3f-%.3f), "
                "ours beyond it %.3f ms\n",
                median(ours_ms), median(held_ms), *hmin, *hmax, median(ours_ms) - median(held_ms));
  }
  return 0;
}
