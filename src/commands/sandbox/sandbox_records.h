#pragma once
// The sandbox's settings as the page sends and reads them, and the answers of its commands.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "records/records.h"
#include "records/unit_payloads.h"

namespace kestrune::commands::sandbox {

enum class ContainerRuntime { docker, podman };
inline auto describe(records::For<ContainerRuntime> e) {
  // {"docker": {}} names docker as much as {"docker": null} does.
  records::allow_empty_object_payloads("ContainerRuntime");
  return e.named("ContainerRuntime", {{ContainerRuntime::docker, "docker"}, {ContainerRuntime::podman, "podman"}});
}
// The engine's program name: "docker" or "podman".
inline std::string program_of(ContainerRuntime runtime) {
  return runtime == ContainerRuntime::docker ? "docker" : "podman";
}

struct ContainerBackendConfig {
  ContainerRuntime backend = ContainerRuntime::docker;
  std::string container_name;
  std::string image_name;
};
inline auto describe(records::For<ContainerBackendConfig> r) {
  return r.record("ContainerBackendConfig", r.required("backend", &ContainerBackendConfig::backend),
                  r.required("containerName", &ContainerBackendConfig::container_name),
                  r.required("imageName", &ContainerBackendConfig::image_name));
}

struct FirecrackerBackendConfig {
  std::string vm_id;
  std::uint32_t guest_cid = 0;
  std::string vsock_path;
  std::string kernel_path;
  std::string rootfs_path;
  std::string workspace_disk_path;
};
inline auto describe(records::For<FirecrackerBackendConfig> r) {
  using F = FirecrackerBackendConfig;
  return r.record("FirecrackerBackendConfig", r.required("vmId", &F::vm_id), r.required("guestCid", &F::guest_cid),
                  r.required("vsockPath", &F::vsock_path), r.required("kernelPath", &F::kernel_path),
                  r.required("rootfsPath", &F::rootfs_path),
                  r.required("workspaceDiskPath", &F::workspace_disk_path));
}

struct SandboxBackendConfig : std::variant<ContainerBackendConfig, FirecrackerBackendConfig> {
  using variant::variant;
};
inline auto describe(records::For<SandboxBackendConfig> e) {
  return e.internally_tagged("SandboxBackendConfig", "type", e.value<ContainerBackendConfig>("container"),
                             e.value<FirecrackerBackendConfig>("firecracker"));
}

inline constexpr std::string_view kDefaultContainerName = "kestrune_sandbox";
inline constexpr std::string_view kDefaultImageName = "kestrune-sandbox:latest";

struct SandboxConfig {
  bool enabled = false;
  std::string host_dir;
  float cpu_limit = 4.0f;
  std::string memory_limit = "8g";
  std::string network_mode = "bridge";
  SandboxBackendConfig backend_config =
      ContainerBackendConfig{ContainerRuntime::docker, std::string(kDefaultContainerName), std::string(kDefaultImageName)};
  std::optional<std::string> toolkit_mount;
};
inline auto describe(records::For<SandboxConfig> r) {
  return r.record("SandboxConfig", r.required("enabled", &SandboxConfig::enabled),
                  r.required("hostDir", &SandboxConfig::host_dir), r.required("cpuLimit", &SandboxConfig::cpu_limit),
                  r.required("memoryLimit", &SandboxConfig::memory_limit),
                  r.required("networkMode", &SandboxConfig::network_mode),
                  r.required("backendConfig", &SandboxConfig::backend_config),
                  r.defaulted("toolkitMount", &SandboxConfig::toolkit_mount));
}

struct RuntimeInfo {
  std::string name;
  std::string version;
  bool available = false;
  bool daemon_running = false;
};
inline auto describe(records::For<RuntimeInfo> r) {
  return r.record("RuntimeInfo", r.required("name", &RuntimeInfo::name), r.required("version", &RuntimeInfo::version),
                  r.required("available", &RuntimeInfo::available),
                  r.required("daemonRunning", &RuntimeInfo::daemon_running));
}

struct SandboxStatus {
  bool running = false;
  std::optional<ContainerRuntime> backend;
  std::string container_name{kDefaultContainerName};
  std::uint64_t uptime_secs = 0;
  bool image_exists = false;
};
inline auto describe(records::For<SandboxStatus> r) {
  return r.record("SandboxStatus", r.required("running", &SandboxStatus::running),
                  r.required("backend", &SandboxStatus::backend),
                  r.required("containerName", &SandboxStatus::container_name),
                  r.required("uptimeSecs", &SandboxStatus::uptime_secs),
                  r.required("imageExists", &SandboxStatus::image_exists));
}

}  // namespace kestrune::commands::sandbox
