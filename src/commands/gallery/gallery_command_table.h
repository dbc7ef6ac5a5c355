/*
 * Ties each gallery command name to the object that runs it. The entries hold only addresses; the
 * objects are defined in gallery_handlers.cpp, so a new command needs a declaration, an entry here
 * and a definition there.
 */
#pragma once
// The gallery area's slice of the command table: the gallery page's commands, its ZIP export,
// and the desktop's refusals of the mobile share sheet.

#include "shell/command.h"

namespace kestrune::commands::gallery {

// The `extern` matters: a const object at namespace scope is otherwise private to its source file,
// and the definitions would not link with the addresses taken below.
extern const shell::Command list_gallery_command, save_to_gallery_command, delete_gallery_item_command,
    delete_gallery_items_command, load_gallery_media_command, get_gallery_item_path_command,
    export_gallery_item_command, share_gallery_file_command, share_file_path_command, copy_file_to_command,
    import_gallery_file_command, zip_gallery_export_command;

// Entries stand in alphabetical order of their names. The address of an extern object is a
// constant expression, so the table can be constexpr.
inline constexpr shell::CommandEntry kCommands[] = {
    {"copy_file_to", shell::Kind::Async, &copy_file_to_command},
    {"delete_gallery_item", shell::Kind::Async, &delete_gallery_item_command},
    {"delete_gallery_items", shell::Kind::Async, &delete_gallery_items_command},
    {"export_gallery_item", shell::Kind::Async, &export_gallery_item_command},
    {"get_gallery_item_path", shell::Kind::Async, &get_gallery_item_path_command},
    {"import_gallery_file", shell::Kind::Async, &import_gallery_file_command},
    {"list_gallery", shell::Kind::Async, &list_gallery_command},
    {"load_gallery_media", shell::Kind::Async, &load_gallery_media_command},
    {"save_to_gallery", shell::Kind::Async, &save_to_gallery_command},
    {"share_file_path", shell::Kind::Async, &share_file_path_command},
    {"share_gallery_file", shell::Kind::Async, &share_gallery_file_command},
    {"zip_gallery_export", shell::Kind::Async, &zip_gallery_export_command},
};

}  // namespace kestrune::commands::gallery
