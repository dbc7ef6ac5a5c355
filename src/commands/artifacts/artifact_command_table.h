#pragma once
// The artifact area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::artifacts {

extern const shell::Command list_artifacts_command, get_artifact_content_command, export_artifact_to_file_command,
    generate_artifact_print_html_command, delete_artifact_command, stream_artifact_to_desktop_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"delete_artifact", shell::Kind::Sync, &delete_artifact_command},
    {"export_artifact_to_file", shell::Kind::Sync, &export_artifact_to_file_command},
    {"generate_artifact_print_html", shell::Kind::Sync, &generate_artifact_print_html_command},
    {"get_artifact_content", shell::Kind::Sync, &get_artifact_content_command},
    {"list_artifacts", shell::Kind::Sync, &list_artifacts_command},
    {"stream_artifact_to_desktop", shell::Kind::Async, &stream_artifact_to_desktop_command},
};

}  // namespace kestrune::commands::artifacts
