#pragma once
// GitHub repositories and artifact export. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::github {

extern const shell::Command github_list_repos_command, github_repo_info_command, github_clone_repo_command,
    export_artifact_to_github_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"export_artifact_to_github", shell::Kind::Async, &export_artifact_to_github_command},
    {"github_clone_repo", shell::Kind::Async, &github_clone_repo_command},
    {"github_list_repos", shell::Kind::Async, &github_list_repos_command},
    {"github_repo_info", shell::Kind::Async, &github_repo_info_command},
};

}  // namespace kestrune::commands::github
