#pragma once
// Document collections on the maker's service or xAI's collections interface. The area's slice
// of the command table.

#include "shell/command.h"

namespace kestrune::commands::collections {

extern const shell::Command collections_list_command, collections_create_command, collections_delete_command,
    collections_upload_command, collections_search_command, collections_documents_command;

inline constexpr shell::CommandEntry kCommands[] = {
    {"collections_create", shell::Kind::Async, &collections_create_command},
    {"collections_delete", shell::Kind::Async, &collections_delete_command},
    {"collections_documents", shell::Kind::Async, &collections_documents_command},
    {"collections_list", shell::Kind::Async, &collections_list_command},
    {"collections_search", shell::Kind::Async, &collections_search_command},
    {"collections_upload", shell::Kind::Async, &collections_upload_command},
};

}  // namespace kestrune::commands::collections
