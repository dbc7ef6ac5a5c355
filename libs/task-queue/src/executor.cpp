#include "task_queue/executor.h"

#include <string.h>

#include <cstdlib>

#include "base/utf8.h"
#include "process/child_process.h"
#include "process/secret_env.h"

namespace task_queue {
namespace {

namespace process = kestrune::process;

// HOME's two tool folders go in front of PATH, so an agent installed there is found.
std::vector<process::EnvChange> path_change() {
  const char* home = std::getenv("HOME");
  if (!home || !kestrune::base::is_valid_utf8(home)) return {};
  const char* path = std::getenv("PATH");
  std::string inherited = path && kestrune::base::is_valid_utf8(path) ? path : "";
  const std::string h = home;
  return {{"PATH", h + "/.cargo/bin:" + h + "/.local/bin:" + inherited}};
}

std::string signal_name(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation ? std::string("SIG") + abbreviation : "unknown signal";
}

}  // namespace

std::vector<std::string> coding_agent_arguments(const CodingAgentSettings& settings, const std::string& prompt) {
  std::vector<std::string> args{"-p", prompt, "--output-format", "json"};
  if (settings.skip_permissions) args.emplace_back("--dangerously-skip-permissions");
  args.insert(args.end(), settings.extra_args.begin(), settings.extra_args.end());
  return args;
}

std::string exit_status_text(int exit_code, bool exited, int signal, bool core_dumped) {
  if (exited) return "exit status: " + std::to_string(exit_code);
  std::string text = "signal: " + std::to_string(signal) + " (" + signal_name(signal) + ")";
  if (core_dumped) text += " (core dumped)";
  return text;
}

std::expected<TaskResult, std::string> CodingAgentExecutor::execute(const QueueTask& task,
                                                                      std::stop_token stop) const {
  const auto start = std::chrono::steady_clock::now();
  process::RunOptions options;
  options.working_dir = task.working_dir;
  options.env = path_change();
  // The agent reads the user's key from its environment, as it would started from a terminal.
  process::with_own_keys(options);
  options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(settings_.timeout);
  options.stop = std::move(stop);
  // The agent runs the model's commands: what they left running ends with the task.
  options.end_group = true;
  const auto args = coding_agent_arguments(settings_, task.prompt);
  auto run = process::run(settings_.claude_path, args, options);
  if (!run) return std::unexpected("spawn claude: " + run.error());
  std::string output = kestrune::base::to_utf8_lossy(run->out.bytes);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  switch (run->ending) {
    case process::Ending::TimedOut:
      return std::unexpected("claude timed out after " + std::to_string(settings_.timeout.count()) + " seconds");
    case process::Ending::Cancelled: return std::unexpected(std::string("claude cancelled"));
    case process::Ending::Exited:
    case process::Ending::Signalled: break;
  }
  const bool exited = run->ending == process::Ending::Exited;
  if (!output.empty() || run->succeeded()) {
    TaskResult result;
    result.output = std::move(output);
    if (exited) result.exit_code = run->exit_code;
    result.duration_secs = seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
    return result;
  }
  // The agent runs with the user's keys and proxies: a login it repeats stays out of the error.
  std::string errors = process::without_logins(kestrune::base::to_utf8_lossy(run->err.bytes));
  if (errors.empty()) errors = "(no output)";
  return std::unexpected("claude exited " + exit_status_text(run->exit_code, exited, run->signal, run->core_dumped) +
                         ": " + errors);
}

}  // namespace task_queue
