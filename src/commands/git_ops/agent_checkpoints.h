#pragma once
// The checkpoint commits agents left on their session branches.

#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::git_ops {

// A family of session markers: the branch prefix and the text its checkpoint commits carry.
struct CheckpointMarkers {
  std::string_view branch_prefix;
  std::string_view commit_marker;
};
// The panel's own markers first; this system's agent sessions write the second pair, so
// their checkpoints are listed too.
inline constexpr CheckpointMarkers kCheckpointMarkers[] = {{"grok-session-", "grok-agent:"},
                                                           {"tx-session-", "tx-agent:"}};

struct GitAgentCheckpoint {
  std::string sha;
  std::string short_sha;
  std::string message;
  std::string author;
  std::string date;
  std::string session_branch;
};
inline auto describe(records::For<GitAgentCheckpoint> r) {
  return r.record("GitAgentCheckpoint", r.required("sha", &GitAgentCheckpoint::sha),
                  r.required("shortSha", &GitAgentCheckpoint::short_sha),
                  r.required("message", &GitAgentCheckpoint::message),
                  r.required("author", &GitAgentCheckpoint::author), r.required("date", &GitAgentCheckpoint::date),
                  r.required("sessionBranch", &GitAgentCheckpoint::session_branch));
}

// Checkpoints of every local session branch, newest date first (stable); never fails.
std::vector<GitAgentCheckpoint> list_agent_checkpoints(std::string_view repo_dir);

}  // namespace kestrune::commands::git_ops
