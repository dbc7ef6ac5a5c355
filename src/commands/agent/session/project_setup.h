#pragma once
// Before the prompt is built: the sandbox path becomes an existing folder, the application's
// current sandbox path, and a git repository (so that the run's changes can be checkpointed).

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::agent::session {

// The ignore file a new repository gets (615 bytes).
extern const std::string_view kDefaultGitignore;

// False for the home folder, any folder above it and "/": a run never makes those repositories.
bool may_initialise_repository(std::string_view folder, std::string_view home);

// git init, the ignore file and a first commit, when the folder is not inside a work tree nor
// inside a repository git refuses or the user's settings hide (tx_git::refused_repository: the
// user's, where the run goes on without git and the log says git's reason); every failure is
// swallowed.
void auto_initialise_git(const std::string& folder);

// "Invalid sandbox path: {}" when the path cannot be resolved; otherwise the folder, stored as the
// application's current sandbox path and put under git.
std::expected<std::string, std::string> prepare_project(state::AppState& state, std::string_view sandbox_path);

}  // namespace kestrune::commands::agent::session
