#pragma once
// Moving a file or folder into the user's trash as the freedesktop.org trash layout keeps it:
// "$XDG_DATA_HOME/Trash" (or "~/.local/share/Trash") on the home file system, else the
// ".Trash-{uid}" folder at the top of the path's own file system. The ".trashinfo" record is
// written first under a name claimed exclusively, so two trashings never share a name.

#include <expected>
#include <filesystem>
#include <string>

namespace kestrune::commands::agent::executor_tools {

std::expected<void, std::string> move_to_desktop_trash(const std::filesystem::path& path);

// "/a b/ü" as "/a%20b/%C3%BC": the trash record's Path value.
std::string trash_info_path(std::string_view path);

}  // namespace kestrune::commands::agent::executor_tools
