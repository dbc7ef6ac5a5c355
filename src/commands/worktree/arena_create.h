#pragma once
// wt_create_arena: the source repository checked, arena.json saved, one worktree and branch per
// agent, and the run started in the background.

#include <expected>
#include <memory>
#include <string>

#include "commands/worktree/agent_confinement.h"
#include "commands/worktree/arena_keys.h"
#include "commands/worktree/arena_records.h"
#include "commands/worktree/runner.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::worktree {

// The label lower-cased with its spaces turned into "-"; "A/B test" gives "a/b-test".
std::string agent_slug(std::string_view label);

// The refusal of an arena whose agents would run unconfined, without the user's confirmation.
inline constexpr std::string_view kUnconfinedRefusal =
    "Agents' commands would run unconfined here (bubblewrap is not available): confirm to create the arena";

// The arena, saved, with its run started; `loop` stands in for the provider loops in tests.
// arena.json is written "creating" before any worktree is made, and a failure removes what was
// made. `confined`: the agents' commands run in bubblewrap; otherwise the request must carry
// the user's confirmation (allowUnconfined) and the arena records it.
std::expected<Arena, std::string> create_arena(const CreateArenaRequest& request, ArenaKeys keys,
                                               std::shared_ptr<shell::AppHandle> app, AgentLoopFn loop = {},
                                               bool confined = confinement_available());

}  // namespace kestrune::commands::worktree
