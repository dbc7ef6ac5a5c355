#pragma once
// Taking an arena off the disk: its agents' worktrees and branches, then its folder. arena.json
// is not trusted for what it names: only worktrees inside the arena's own worktrees folder and
// branches carrying the arena's own prefix are removed, in the repository the arena names.

#include <expected>
#include <string>
#include <string_view>

#include "commands/worktree/arena_records.h"

namespace kestrune::commands::worktree {

// "wt-<first 8 characters of the id>-": every agent branch of the arena starts so.
std::string arena_branch_prefix(std::string_view arena_id);

// Removes each agent's worktree and branch (the winner's branch stays) that belongs to the arena
// `arena_id` (the folder's name, not the id written in the file), then the arena's folder:
// "Delete arena dir: …" when that fails. Git failures are ignored.
std::expected<void, std::string> remove_arena_files(std::string_view arena_id, const Arena& arena);

// Every arena whose arena.json says "creating": left by a creation that did not finish, cleaned
// up as above. Every arena that says "running" but has no run in this process was cut off by the
// end of the last one: it is marked "cancelled", as a stopped arena, its unfinished agents
// "cancelled" with "Arena cancelled". Runs at start, before any arena can be created.
void sweep_unfinished_arenas();

}  // namespace kestrune::commands::worktree
