#include "commands/sandbox/sandbox_commands.h"

#include "base/utf8.h"
#include "commands/sandbox/container.h"
#include "commands/sandbox/firecracker.h"
#include "process/child_process.h"
#include "runtime/cell.h"

namespace kestrune::commands::sandbox {
namespace {

std::shared_ptr<state::SandboxRuntime> runtime_of(std::shared_ptr<SandboxBackend> backend) {
  return backend ? std::make_shared<state::SandboxRuntime>(state::SandboxRuntime{std::move(backend)}) : nullptr;
}

std::shared_ptr<SandboxBackend> current(state::AppState& state) {
  auto held = state.sandbox_runtime->get();
  return held ? held->backend : nullptr;
}

// Whether the new backend runs another container than the old one, which then has no owner.
bool replaces_another(const std::shared_ptr<SandboxBackend>& old_backend, const std::shared_ptr<SandboxBackend>& next) {
  auto* old_container = dynamic_cast<ContainerBackend*>(old_backend.get());
  auto* new_container = dynamic_cast<ContainerBackend*>(next.get());
  if (!old_container || !new_container) return false;
  return old_container->runtime() != new_container->runtime() ||
         old_container->container_name() != new_container->container_name();
}

}  // namespace

std::string SandboxError::display() const {
  switch (kind) {
    case Kind::NotRunning: return "Sandbox is not running";
    case Kind::Timeout: return "Sandbox command timed out after " + std::to_string(seconds) + "s";
    case Kind::PathViolation: return "Path containment violation: " + text;
    case Kind::Unavailable: return "Sandbox backend is not available on this platform";
    case Kind::Failed: return text;
  }
  return text;
}

std::shared_ptr<SandboxBackend> backend_for(const SandboxConfig& config) {
  if (const auto* container = std::get_if<ContainerBackendConfig>(&config.backend_config))
    return std::make_shared<ContainerBackend>(config, *container);
  return std::make_shared<FirecrackerBackend>(config, std::get<FirecrackerBackendConfig>(config.backend_config));
}

std::optional<SandboxConfig> sandbox_get_config(state::AppState& state) {
  auto stored = state.sandbox_config->get();
  if (!stored) return std::nullopt;
  return stored->value;
}

void sandbox_set_config(state::AppState& state, SandboxConfig config) {
  state.sandbox_config->set(std::make_shared<state::SandboxConfig>(state::SandboxConfig{std::move(config)}));
}

std::expected<void, std::string> sandbox_start(state::AppState& state, SandboxConfig config) {
  if (const auto* container = std::get_if<ContainerBackendConfig>(&config.backend_config))
    if (auto names = check_container_names(*container); !names) return std::unexpected(names.error());
  auto backend = backend_for(config);
  if (auto started = backend->start(); !started) return std::unexpected(started.error().display());
  auto old_backend = state.sandbox_runtime->write([&](std::shared_ptr<state::SandboxRuntime>& slot) {
    auto old = slot ? slot->backend : nullptr;
    slot = runtime_of(backend);
    return old;
  });
  sandbox_set_config(state, std::move(config));
  // The old container would otherwise keep running with nothing to stop it.
  if (old_backend && replaces_another(old_backend, backend)) (void)old_backend->stop();
  return {};
}

std::expected<void, std::string> sandbox_stop(state::AppState& state) {
  auto backend = state.sandbox_runtime->write([](std::shared_ptr<state::SandboxRuntime>& slot) {
    auto taken = slot ? slot->backend : nullptr;
    slot.reset();
    return taken;
  });
  if (backend)
    if (auto stopped = backend->stop(); !stopped) return std::unexpected(stopped.error().display());
  state.sandbox_config->write([](std::shared_ptr<state::SandboxConfig>& stored) {
    if (stored) {
      auto copy = std::make_shared<state::SandboxConfig>(*stored);
      copy->value.enabled = false;
      stored = std::move(copy);
    }
  });
  return {};
}

std::expected<SandboxStatus, std::string> sandbox_status(state::AppState& state) {
  return state.sandbox_runtime->write([&](std::shared_ptr<state::SandboxRuntime>& slot) -> SandboxStatus {
    SandboxStatus status;
    if (!slot || !slot->backend) return status;
    const BackendStatus backend = slot->backend->status();
    status.running = backend.running;
    status.uptime_secs = backend.uptime_secs;
    status.image_exists = backend.image_exists;
    state.sandbox_config->read([&](const std::shared_ptr<state::SandboxConfig>& stored) {
      if (!stored) return;
      if (const auto* container = std::get_if<ContainerBackendConfig>(&stored->value.backend_config)) {
        status.container_name = container->container_name;
        status.backend = container->backend;
      }
    });
    return status;
  });
}

std::expected<std::string, std::string> sandbox_start_daemon(const std::string& runtime) {
  const bool docker = runtime == "docker";
  if (!docker && runtime != "podman") return std::unexpected("Unknown runtime: " + runtime);
  const std::string program = docker ? "systemctl" : "podman";
  const std::vector<std::string> args =
      docker ? std::vector<std::string>{"start", "docker"} : std::vector<std::string>{"machine", "start"};
  process::RunOptions options;
  options.timeout = kEngineTimeout;
  auto ran = process::run(program, args, options);
  const std::string failed_start = docker ? "Failed to start docker service: " : "Failed to start podman machine: ";
  if (!ran) return std::unexpected(failed_start + ran.error());
  if (ran->ending == process::Ending::TimedOut) return std::unexpected(failed_start + "timed out");
  if (!ran->succeeded()) {
    const std::string err = base::to_utf8_lossy(ran->err.bytes);
    if (docker) return std::unexpected("Failed to start docker: " + err + ". Try: sudo systemctl start docker");
    return std::unexpected("Failed to start podman machine: " + err);
  }
  return docker ? "Docker daemon started." : "Podman machine started.";
}

std::vector<RuntimeInfo> sandbox_detect_runtimes(state::AppState& state) {
  auto listed = state.sandbox_runtime->write([](std::shared_ptr<state::SandboxRuntime>& slot) {
    return slot && slot->backend ? std::optional(slot->backend->detect_runtimes()) : std::nullopt;
  });
  if (listed) return *listed;
  auto runtimes = probe_container_runtimes();
  runtimes.push_back(probe_firecracker());
  return runtimes;
}

std::expected<std::string, std::string> sandbox_build_image(state::AppState& state) {
  auto from_backend = state.sandbox_runtime->write(
      [](std::shared_ptr<state::SandboxRuntime>& slot) -> std::optional<std::expected<std::string, std::string>> {
        if (!slot || !slot->backend) return std::nullopt;
        auto built = slot->backend->build_image();
        if (!built) return std::unexpected(built.error().display());
        return *built;
      });
  if (from_backend) return *from_backend;
  return state.sandbox_config->write(
      [](std::shared_ptr<state::SandboxConfig>& stored) -> std::expected<std::string, std::string> {
        const SandboxConfig config = stored ? stored->value : SandboxConfig{};
        const auto* container = std::get_if<ContainerBackendConfig>(&config.backend_config);
        if (!container) return std::unexpected("Firecracker image building not yet supported");
        auto built = build_sandbox_image(container->backend, container->image_name);
        if (!built) return std::unexpected(built.error().display());
        return *built;
      });
}

std::shared_ptr<agent::session::SandboxBackend> active_backend(state::AppState& state) { return current(state); }

}  // namespace kestrune::commands::sandbox
