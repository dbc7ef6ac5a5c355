#pragma once
// The argument and reply records of the session commands, each on one "sandboxPath".

#include <string>

#include "records/records.h"

namespace kestrune::commands::git_checkpoint {

struct SessionStartArgs {
  std::string sandbox_path;
  std::string session_id;
};
inline auto describe(records::For<SessionStartArgs> r) {
  return r.record("SessionStartArgs", r.required("sandboxPath", &SessionStartArgs::sandbox_path),
                  r.required("sessionId", &SessionStartArgs::session_id));
}

struct CheckpointNowArgs {
  std::string sandbox_path;
  std::string message;
};
inline auto describe(records::For<CheckpointNowArgs> r) {
  return r.record("CheckpointNowArgs", r.required("sandboxPath", &CheckpointNowArgs::sandbox_path),
                  r.required("message", &CheckpointNowArgs::message));
}

struct SessionInfoArgs {
  std::string sandbox_path;
  std::string session_branch;
};
inline auto describe(records::For<SessionInfoArgs> r) {
  return r.record("SessionInfoArgs", r.required("sandboxPath", &SessionInfoArgs::sandbox_path),
                  r.required("sessionBranch", &SessionInfoArgs::session_branch));
}

struct RevertArgs {
  std::string sandbox_path;
  std::string commit_hash;
};
inline auto describe(records::For<RevertArgs> r) {
  return r.record("RevertArgs", r.required("sandboxPath", &RevertArgs::sandbox_path),
                  r.required("commitHash", &RevertArgs::commit_hash));
}

struct SessionEndArgs {
  std::string sandbox_path;
  std::string previous_branch;
  bool squash = false;
};
inline auto describe(records::For<SessionEndArgs> r) {
  return r.record("SessionEndArgs", r.required("sandboxPath", &SessionEndArgs::sandbox_path),
                  r.required("previousBranch", &SessionEndArgs::previous_branch),
                  r.required("squash", &SessionEndArgs::squash));
}

struct SessionStarted {
  std::string branch;
  std::string initial_hash;
};
inline auto describe(records::For<SessionStarted> r) {
  return r.record("SessionStarted", r.required("branch", &SessionStarted::branch),
                  r.required("initialHash", &SessionStarted::initial_hash));
}

}  // namespace kestrune::commands::git_checkpoint
