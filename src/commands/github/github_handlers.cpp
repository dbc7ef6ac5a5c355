// The GitHub commands' handlers.
#include "commands/github/artifact_export.h"
#include "commands/github/github_command_table.h"
#include "commands/github/github_repos.h"
#include "shell/bind.h"
#include "state/app_state.h"

namespace kestrune::commands::github {

const shell::Command github_list_repos_command =
    shell::bind<[](GitHubListReposArgs args, state::AppState& state) { return list_repos(args, state); }>;
const shell::Command github_repo_info_command =
    shell::bind<[](GitHubRepoInfoArgs args, state::AppState& state) { return repo_info(args, state); }>;
const shell::Command github_clone_repo_command = shell::bind<[](GitHubCloneArgs args) { return clone_repo(args); }>;
const shell::Command export_artifact_to_github_command =
    shell::bind<[](ExportArtifactArgs args, state::AppState& state, shell::AppHandle& app) {
      return export_artifact(args, state, app);
    }>;

}  // namespace kestrune::commands::github
