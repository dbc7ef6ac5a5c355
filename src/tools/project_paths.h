#pragma once
// Paths named by tool arguments. `resolve_sandbox_path` is the agent tools' path rule and checks
// nothing; `confine_to_project` is the one check every caller that touches the file system makes:
// nothing resolves paths its own way.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::commands::agent::tools {

// Surrounding white space removed; one leading double quote (and a final one, when present)
// removed; "" and "." give the sandbox path; a text beginning with "/" is returned unchanged; any
// other text is joined to the sandbox path.
std::string resolve_sandbox_path(std::string_view path, std::string_view sandbox_path);

// The path rule's result, resolved with symlinks (the real path of its longest existing prefix;
// the rest may hold no ".."), when it lies inside the project folder resolved the same way,
// compared by whole components. Otherwise (a path holding a NUL among them) an error text naming
// the path.
std::expected<std::filesystem::path, std::string> confine_to_project(std::string_view path,
                                                                     std::string_view project_folder);

// The same check for an already absolute or relative file system path (relative to the working
// folder), without the path rule's quote and white-space handling.
std::expected<std::filesystem::path, std::string> confine_path(const std::filesystem::path& path,
                                                               const std::filesystem::path& project_folder);

// The one check of a path a tool writes, moves or removes in the project: confine_path's (or
// confine_to_project's, with the path rule), and below the project folder no component named
// ".git" in any letter case, neither as the path is written nor where it really leads. A
// repository's folder holds the settings and hooks git runs, and a ".git" folder or "gitdir:" file
// written anywhere in the project makes its folder a repository git takes as its own there.
// The project folder's own name is the user's choice and is not read. Refusal:
// kGitFolderRefusal (a path out of the project: confine_path's text).
inline constexpr std::string_view kGitFolderRefusal = "Cannot modify sensitive path containing '.git/'";
std::expected<std::filesystem::path, std::string> confine_write_path(const std::filesystem::path& path,
                                                                     const std::filesystem::path& project_folder);
std::expected<std::filesystem::path, std::string> confine_write_to_project(std::string_view path,
                                                                           std::string_view project_folder);

}  // namespace kestrune::commands::agent::tools
