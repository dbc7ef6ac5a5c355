#pragma once
// Checkpoint commits of an agent's work: everything the agent changed, committed under the
// agent's own identity with a message that marks it as the agent's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace tx_git {

inline constexpr std::string_view kAgentUserName = "VO Zadoz";
inline constexpr std::string_view kAgentUserEmail = "agent@kestrune.local";
// What starts every checkpoint commit's message, and every session branch's name.
inline constexpr std::string_view kCheckpointMarker = "tx-agent:";
inline constexpr std::string_view kSessionBranchPrefix = "tx-session-";

// One agent commit; the payload of "agent-git-checkpoint".
struct Checkpoint {
  std::string hash;
  std::string short_hash;
  std::string message;
  std::int64_t timestamp = 0;  // milliseconds since the Unix epoch
};
inline auto describe(kestrune::records::For<Checkpoint> r) {
  return r.record("Checkpoint", r.required("hash", &Checkpoint::hash), r.required("shortHash", &Checkpoint::short_hash),
                  r.required("message", &Checkpoint::message), r.required("timestamp", &Checkpoint::timestamp));
}

// "tx-agent: {kind} — {description}".
std::string checkpoint_message(std::string_view kind, std::string_view description);

// Stages everything and commits it with the checkpoint message under the agent's identity.
// Nothing when the folder is not in a work tree, the tree is clean, or a git step fails.
std::optional<Checkpoint> checkpoint_commit(std::string_view repo_dir, std::string_view kind,
                                            std::string_view description);

}  // namespace tx_git
