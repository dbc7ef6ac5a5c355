// "execute_command" of one program through the shell tool (guard, process group, capture), RUNS
// times in a row; prints the mean wall time of one call in milliseconds, to set beside hyperfine
// running the same argument vector directly (hyperfine -N).
//   execute_command_bench RUNS PROGRAM [ARG ...]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tool_shell_exec/shell_exec_tool.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: execute_command_bench RUNS PROGRAM [ARG ...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  tool_shell_exec::ShellExecInput input;
  input.command = argv[2];
  for (int i = 3; i < argc; ++i) input.args.emplace_back(argv[i]);
  input.max_stdout_bytes = input.max_stderr_bytes = 524288;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    auto result = tool_shell_exec::ShellExecTool::execute(input);
    if (!result || result->exit_code != 0) {
      std::fprintf(stderr, "run failed: %s\n", result ? result->stderr_text.c_str() : result.error().display().c_str());
      return 1;
    }
  }
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.3f ms per call (%d calls)\n", elapsed.count() / runs, runs);
  return 0;
}
