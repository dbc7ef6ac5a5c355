#pragma once
// wt_create_arena: the source repository checked, one worktree and branch per agent, arena.json
// saved, and the run started in the background.

#include <expected>
#include <memory>
#include <string>

#include "commands/worktree/arena_keys.h"
#include "commands/worktree/arena_records.h"
#include "commands/worktree/runner.h"

namespace kestrune::shell {
class AppHandle;
}

namespace kestrune::commands::worktree {

// The label lower-cased with its spaces turned into "-"; "A/B test" gives "a/b-test".
std::string agent_slug(std::string_view label);

// The arena, saved, with its run started; `loop` stands in for the provider loops in tests.
std::expected<Arena, std::string> create_arena(const CreateArenaRequest& request, ArenaKeys keys,
                                               std::shared_ptr<shell::AppHandle> app, AgentLoopFn loop = {});

}  // namespace kestrune::commands::worktree
