#pragma once
// The container or micro-VM sandbox a run may work in. The sandboxes area implements it and
// installs the lookup; until then no run has a sandbox and every tool runs in the project.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::agent::session {

struct ExecOutput {
  std::string stdout_text;
  std::string stderr_text;
  int exit_code = 0;  // -1 when a signal ended it
};

class SandboxBackend {
 public:
  virtual ~SandboxBackend() = default;
  virtual bool is_running() = 0;
  // The error is the sandbox's own text ("Sandbox is not running", "Sandbox command timed out
  // after 30s", ...).
  virtual std::expected<ExecOutput, std::string> exec(std::string_view command_line,
                                                      const std::optional<std::string>& working_dir,
                                                      std::chrono::seconds timeout,
                                                      const std::map<std::string, std::string>& env) = 0;
  // The arguments with their path members moved from the sandbox's view to the host folder.
  virtual std::expected<std::string, std::string> map_tool_paths(std::string_view tool_name,
                                                                 std::string_view arguments) = 0;
  virtual std::string workspace_dir() = 0;
};

using SandboxLookup = std::function<std::shared_ptr<SandboxBackend>(state::AppState&)>;
void set_sandbox_lookup(SandboxLookup lookup);
// The application's active sandbox, or null.
std::shared_ptr<SandboxBackend> active_sandbox(state::AppState& state);

}  // namespace kestrune::commands::agent::session
