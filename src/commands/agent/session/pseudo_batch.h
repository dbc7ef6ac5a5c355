#pragma once
// "request_pseudo": a group of shell commands the user approves in one dialog; approved commands
// run one after another in the project, each followed by a checkpoint commit.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "commands/agent/session/run_context.h"

namespace kestrune::commands::agent::session {

// The result text for the model. Commands that change files are committed one by one; only
// the commands whose positions the user approved run (all when the answer names none).
std::string run_pseudo_batch(const RunContext& run, std::string_view call_id, std::string_view arguments,
                             std::uint64_t iteration);

}  // namespace kestrune::commands::agent::session
