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

}  // namespace kestrune::commands::agent::tools
