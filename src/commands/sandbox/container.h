#pragma once
// The container sandbox: one long-lived container of docker or podman, driven through the
// engine's command-line program, one child per step, each with a time limit.

#include <chrono>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/sandbox/sandbox_backend.h"

namespace kestrune::commands::sandbox {

using namespace std::chrono_literals;

// Engine steps that return at once; a build downloads a toolchain and a browser.
inline constexpr std::chrono::milliseconds kEngineTimeout = 120s;
inline constexpr std::chrono::milliseconds kBuildTimeout = 2h;

// Runs the engine with these arguments, no shell, both streams captured.
std::expected<CommandOutput, std::string> run_runtime_command(const std::string& program,
                                                              std::span<const std::string> args,
                                                              std::chrono::milliseconds timeout = kEngineTimeout);

// Docker then podman, probed side by side.
std::vector<RuntimeInfo> probe_container_runtimes();

// The shortest decimal text that reads back as the same float, without exponent: 4 for 4.0.
std::string cpu_limit_text(float value);

// Seconds since the engine's start time (docker's "2024-05-01T10:20:30.1Z" or podman's
// "2024-05-01 10:20:30.1 +0000 UTC", with or without a fraction); 0 when unreadable or ahead.
std::uint64_t uptime_from_started_at(std::string_view started_at, std::int64_t now_secs);

// The engine's naming rules, checked before any child starts (a leading "-" reads as an option).
bool valid_container_name(std::string_view name);
bool valid_image_name(std::string_view name);
std::expected<void, std::string> check_container_names(const ContainerBackendConfig& config);

// The sandbox image's Dockerfile.
extern const std::string_view SANDBOX_DOCKERFILE;

// Writes the Dockerfile into a new private folder under TMPDIR (else /tmp), builds the image
// there with this tag and removes the folder.
std::expected<std::string, SandboxError> build_sandbox_image(ContainerRuntime runtime, const std::string& image);

class ContainerBackend : public SandboxBackend {
 public:
  ContainerBackend(SandboxConfig config, ContainerBackendConfig container);

  std::expected<void, SandboxError> start() override;
  std::expected<void, SandboxError> stop() override;
  bool is_running() override;
  BackendStatus status() override;
  std::expected<CommandOutput, std::string> exec(std::string_view command, const std::optional<std::string>& workdir,
                                                 std::chrono::seconds timeout,
                                                 const std::map<std::string, std::string>& env) override;
  std::expected<std::string, SandboxError> resolve_path(std::string_view path) override;
  std::expected<std::string, std::string> map_tool_paths(std::string_view tool_name,
                                                         std::string_view arguments) override;
  std::expected<std::string, SandboxError> build_image() override;
  std::vector<RuntimeInfo> detect_runtimes() override;
  std::string host_dir() override { return config_.host_dir; }

  ContainerRuntime runtime() const { return runtime_; }
  const std::string& container_name() const { return container_name_; }

  // The creation command's arguments: 24, or 26 with a toolkit mount.
  std::vector<std::string> run_arguments() const;

 private:
  std::expected<CommandOutput, std::string> run(std::vector<std::string> args,
                                                std::chrono::milliseconds timeout = kEngineTimeout) const;
  bool names_valid() const;

  const SandboxConfig config_;
  const std::string container_name_;
  const std::string image_name_;
  const ContainerRuntime runtime_;
};

}  // namespace kestrune::commands::sandbox
