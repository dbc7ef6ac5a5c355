/*
 * Ties eight command names to the command objects that run them, so a caller holding the table can
 * start hosted-skill and file operations without knowing their argument types. Each row holds only
 * a pointer to an object defined in the handlers' source, and all eight are marked asynchronous.
 */
#pragma once
// Skills and files hosted in Anthropic's Skills interface. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::hosted_skills {

// Namespace-scope const objects have internal linkage unless first declared extern, so the
// defining source must include this header for the pointers below to link.
extern const shell::Command anthropic_skill_list_command, anthropic_skill_get_command,
    anthropic_skill_create_command, anthropic_skill_delete_command, anthropic_skill_list_versions_command,
    anthropic_skill_create_version_command, anthropic_skill_delete_version_command,
    anthropic_file_download_to_gallery_command;

// Rows are kept in alphabetical order by name.
inline constexpr shell::CommandEntry kCommands[] = {
    {"anthropic_file_download_to_gallery", shell::Kind::Async, &anthropic_file_download_to_gallery_command},
    {"anthropic_skill_create", shell::Kind::Async, &anthropic_skill_create_command},
    {"anthropic_skill_create_version", shell::Kind::Async, &anthropic_skill_create_version_command},
    {"anthropic_skill_delete", shell::Kind::Async, &anthropic_skill_delete_command},
    {"anthropic_skill_delete_version", shell::Kind::Async, &anthropic_skill_delete_version_command},
    {"anthropic_skill_get", shell::Kind::Async, &anthropic_skill_get_command},
    {"anthropic_skill_list", shell::Kind::Async, &anthropic_skill_list_command},
    {"anthropic_skill_list_versions", shell::Kind::Async, &anthropic_skill_list_versions_command},
};

}  // namespace kestrune::commands::hosted_skills
