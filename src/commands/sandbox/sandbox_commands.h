#pragma once
// The sandbox commands' bodies over AppState's two cells: the active backend is always locked
// before the stored settings.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/sandbox/sandbox_backend.h"
#include "state/app_state.h"

namespace kestrune::commands::sandbox {

std::optional<SandboxConfig> sandbox_get_config(state::AppState& state);
void sandbox_set_config(state::AppState& state, SandboxConfig config);
std::expected<void, std::string> sandbox_start(state::AppState& state, SandboxConfig config);
std::expected<void, std::string> sandbox_stop(state::AppState& state);
std::expected<SandboxStatus, std::string> sandbox_status(state::AppState& state);
std::expected<std::string, std::string> sandbox_start_daemon(const std::string& runtime);
std::vector<RuntimeInfo> sandbox_detect_runtimes(state::AppState& state);
std::expected<std::string, std::string> sandbox_build_image(state::AppState& state);

// The agent run's view of the active sandbox, or null.
std::shared_ptr<agent::session::SandboxBackend> active_backend(state::AppState& state);

}  // namespace kestrune::commands::sandbox
