#pragma once
// The argument records of the arena commands.

#include <string>

#include "commands/worktree/arena_records.h"
#include "records/records.h"

namespace kestrune::commands::worktree {

struct CreateArenaArgs {
  CreateArenaRequest request;
};
inline auto describe(records::For<CreateArenaArgs> r) {
  return r.record("CreateArenaArgs", r.required("request", &CreateArenaArgs::request));
}

struct ArenaIdArgs {
  std::string id;
};
inline auto describe(records::For<ArenaIdArgs> r) { return r.record("ArenaIdArgs", r.required("id", &ArenaIdArgs::id)); }

struct ArenaLogsArgs {
  std::string arena_id;
  std::string agent_id;
};
inline auto describe(records::For<ArenaLogsArgs> r) {
  return r.record("ArenaLogsArgs", r.required("arenaId", &ArenaLogsArgs::arena_id),
                  r.required("agentId", &ArenaLogsArgs::agent_id));
}

struct AcceptWinnerArgs {
  std::string id;
  std::string agent_id;
  bool squash = false;
};
inline auto describe(records::For<AcceptWinnerArgs> r) {
  return r.record("AcceptWinnerArgs", r.required("id", &AcceptWinnerArgs::id),
                  r.required("agentId", &AcceptWinnerArgs::agent_id), r.required("squash", &AcceptWinnerArgs::squash));
}

}  // namespace kestrune::commands::worktree
