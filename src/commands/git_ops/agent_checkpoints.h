#pragma once
// The checkpoint commits agents left in a repository.

#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::git_ops {

// The panel's own markers: its session branches' prefix and the text their checkpoint commits
// carry. This system's agent runs write the markers of tx_git/checkpoint.h.
inline constexpr std::string_view kPanelSessionPrefix = "grok-session-";
inline constexpr std::string_view kPanelCheckpointMarker = "grok-agent:";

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

// The panel's checkpoints of each of its session branches, and this system's checkpoints of every
// local branch (each commit once), newest date first (stable); never fails.
std::vector<GitAgentCheckpoint> list_agent_checkpoints(std::string_view repo_dir);

}  // namespace kestrune::commands::git_ops
