#pragma once
// What both kinds of sandbox share: the error with its display texts, the ten operations of a
// backend (on top of the agent run's view of a sandbox), the rule that builds one from the
// settings, and the two cells of AppState that hold the settings and the active backend.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "commands/agent/session/sandbox_backend.h"
#include "commands/sandbox/sandbox_records.h"

namespace kestrune::commands::sandbox {

struct SandboxError {
  enum class Kind { NotRunning, Timeout, PathViolation, Unavailable, Failed };
  Kind kind = Kind::Failed;
  std::uint64_t seconds = 0;  // Timeout
  std::string text;           // PathViolation, Failed

  static SandboxError not_running() { return {Kind::NotRunning, 0, {}}; }
  static SandboxError timeout(std::uint64_t seconds) { return {Kind::Timeout, seconds, {}}; }
  static SandboxError path_violation(std::string text) { return {Kind::PathViolation, 0, std::move(text)}; }
  static SandboxError unavailable() { return {Kind::Unavailable, 0, {}}; }
  static SandboxError failed(std::string text) { return {Kind::Failed, 0, std::move(text)}; }

  std::string display() const;
};

struct BackendStatus {
  std::string backend_label;
  std::uint64_t uptime_secs = 0;
  bool running = false;
  bool image_exists = false;
};

using CommandOutput = agent::session::ExecOutput;

// Both kinds of sandbox. `exec` and `map_tool_paths` answer the display text of their
// SandboxError, as the agent run reads them; `workspace_dir` is `host_dir`.
class SandboxBackend : public agent::session::SandboxBackend {
 public:
  virtual std::expected<void, SandboxError> start() = 0;
  virtual std::expected<void, SandboxError> stop() = 0;
  virtual BackendStatus status() = 0;
  virtual std::expected<std::string, SandboxError> resolve_path(std::string_view path) = 0;
  virtual std::expected<std::string, SandboxError> build_image() = 0;
  virtual std::vector<RuntimeInfo> detect_runtimes() = 0;
  virtual std::string host_dir() = 0;
  std::string workspace_dir() override { return host_dir(); }
};

std::shared_ptr<SandboxBackend> backend_for(const SandboxConfig& config);

}  // namespace kestrune::commands::sandbox

namespace kestrune::state {
// The active backend; an empty cell holds null.
struct SandboxRuntime {
  std::shared_ptr<commands::sandbox::SandboxBackend> backend;
};
// The stored settings; an empty cell holds null.
struct SandboxConfig {
  commands::sandbox::SandboxConfig value;
};
}  // namespace kestrune::state
