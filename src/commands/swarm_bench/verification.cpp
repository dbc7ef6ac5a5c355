/*
 * Prepares a task's workspace and judges the code in it. lay_out_task_files writes the skeleton,
 * tests and module file, and run_go_tests then runs the test command there in a confined shell,
 * with a chosen environment, a time limit and an output cap, turning the result into a verdict
 * with readable text.
 */
#include "commands/swarm_bench/verification.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/utf8.h"
#include "commands/hooks/shell_command.h"
#include "platform/paths.h"
#include "process/secret_env.h"

namespace kestrune::commands::swarm_bench {

namespace fs = std::filesystem;

namespace {

std::expected<void, std::string> write_whole(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a write that fails only then is still caught by the check
  // below.
  if (out) out.close();
  if (!out) {
    return std::unexpected("Failed to write " + path.filename().string() + ": " + std::strerror(errno));
  }
  return {};
}

std::string own_variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? base::to_utf8_lossy(value) : std::string();
}

std::string trimmed(std::string text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  // The tail goes first, because erasing the front would shift the text and make `first` stale.
  text.erase(text.find_last_not_of(kSpace) + 1);
  text.erase(0, first);
  return text;
}

}  // namespace

std::expected<void, std::string> lay_out_task_files(const fs::path& workspace, const BenchTaskFiles& files) {
  std::error_code ec;
  fs::create_directories(workspace, ec);
  if (ec) return std::unexpected("Failed to create workspace dir: " + ec.message());
  for (auto [name, text] : {std::pair<const char*, const std::string*>{"template.go", &files.template_go},
                            {"solution_test.go", &files.test_go},
                            {"go.mod", &files.go_mod}}) {
    // Stops at the first failure; files already written stay in place.
    if (auto written = write_whole(workspace / name, *text); !written) return written;
  }
  return {};
}

TestOutcome run_go_tests(const fs::path& workspace, std::stop_token stop) {
  process::RunOptions options;
  options.working_dir = workspace.string();
  process::without_secrets(options);
  options.env.push_back({"GOPATH", own_variable("GOPATH")});
  options.env.push_back({"PATH", own_variable("PATH")});
  options.env.push_back({"HOME", platform::home_dir()});
  // Model-written code resolves no module from the network and may not rewrite go.mod's needs.
  options.env.push_back({"GOFLAGS", "-mod=mod"});
  options.env.push_back({"GOPROXY", "off"});
  options.timeout = kGoTestTimeout;
  options.output_cap = kGoTestOutputCap;
  options.stop = std::move(stop);
  // The tests run the model's code: confined like its commands (HOME is then a private one).
  auto result =
      hooks::run_confined_shell(kGoTestCommand, process::Confinement{.workspace = workspace.string()}, options);
  // A shell that could not be run counts as failed tests, not as an error, so handle_task may
  // still retry the task.
  if (!result) return {false, "Failed to execute go test: " + result.error()};
  std::string output = base::to_utf8_lossy(result->out.bytes);
  // Stdout "ok" with stderr "warn" becomes "ok\nstderr: warn".
  if (!result->err.bytes.empty()) output += "\nstderr: " + base::to_utf8_lossy(result->err.bytes);
  // A timeout or a stop is spelled out in the text, since `passed` alone would look like an
  // ordinary test failure.
  if (result->ending == process::Ending::TimedOut || result->ending == process::Ending::Cancelled) {
    output += "\n" + result->describe();
  }
  return {result->succeeded(), trimmed(std::move(output))};
}

}  // namespace kestrune::commands::swarm_bench
