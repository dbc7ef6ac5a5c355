#pragma once
// The local skill library and its publication to a collection. The area's slice of the command table.

#include "shell/command.h"

namespace kestrune::commands::skills {

extern const shell::Command list_skills_command, search_skills_command, save_skill_command, delete_skill_command,
    sync_skills_to_collection_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"delete_skill", shell::Kind::Async, &delete_skill_command},
    {"list_skills", shell::Kind::Async, &list_skills_command},
    {"save_skill", shell::Kind::Async, &save_skill_command},
    {"search_skills", shell::Kind::Async, &search_skills_command},
    {"sync_skills_to_collection", shell::Kind::Async, &sync_skills_to_collection_command},
};

}  // namespace kestrune::commands::skills
