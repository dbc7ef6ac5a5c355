#pragma once
// The micro-VM sandbox: declared and probed, but no micro-VM can be started on this platform.

#include "commands/sandbox/sandbox_backend.h"

namespace kestrune::commands::sandbox {

// firecracker's entry: "detected" when `firecracker --version` succeeds, available only with
// "/dev/kvm" present too.
RuntimeInfo probe_firecracker();

class FirecrackerBackend : public SandboxBackend {
 public:
  FirecrackerBackend(SandboxConfig config, FirecrackerBackendConfig firecracker)
      : config_(std::move(config)), firecracker_(std::move(firecracker)) {}

  std::expected<void, SandboxError> start() override { return std::unexpected(SandboxError::unavailable()); }
  std::expected<void, SandboxError> stop() override { return std::unexpected(SandboxError::unavailable()); }
  bool is_running() override { return false; }
  BackendStatus status() override { return {"firecracker", 0, false, false}; }
  std::expected<CommandOutput, std::string> exec(std::string_view, const std::optional<std::string>&,
                                                 std::chrono::seconds,
                                                 const std::map<std::string, std::string>&) override {
    return std::unexpected(SandboxError::unavailable().display());
  }
  std::expected<std::string, SandboxError> resolve_path(std::string_view) override {
    return std::unexpected(SandboxError::unavailable());
  }
  std::expected<std::string, std::string> map_tool_paths(std::string_view, std::string_view) override {
    return std::unexpected(SandboxError::unavailable().display());
  }
  std::expected<std::string, SandboxError> build_image() override { return std::unexpected(SandboxError::unavailable()); }
  std::vector<RuntimeInfo> detect_runtimes() override { return {probe_firecracker()}; }
  std::string host_dir() override { return config_.host_dir; }

 private:
  const SandboxConfig config_;
  const FirecrackerBackendConfig firecracker_;  // kept with the settings; nothing reads it yet
};

}  // namespace kestrune::commands::sandbox
