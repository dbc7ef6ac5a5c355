#pragma once
// Starting a planned service mission: on the maker's service in managed mode (resumed or its
// structure confirmed there), otherwise on this machine: the mission's git branch in the sandbox,
// the copy marked "executing" and the orchestrator started detached.

#include <expected>
#include <optional>
#include <string>

#include "shell/app_handle.h"
#include "state/app_state.h"

namespace kestrune::commands::missions {

// "{claude|grok}-mission-" and the id's first eight bytes (never splitting a character; a
// shorter id whole).
std::string mission_branch_name(const std::string& provider, const std::string& mission_id);

// A local run's workers run model-written commands: where bubblewrap does not work it starts only
// with the user's confirmation (`allow_unconfined`). The service's own run needs none.
std::expected<void, std::string> mission_execute(state::AppState& state, shell::AppHandle& app,
                                                 const std::string& mission_id, const std::string& sandbox_path,
                                                 std::optional<bool> allow_unconfined = std::nullopt);

}  // namespace kestrune::commands::missions
