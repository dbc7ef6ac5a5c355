#pragma once
// The project sandbox a workflow or blackboard command names: resolved once, and every file path
// built under it checked to stay inside it (a `.kestrune` or `.agent-state` linked elsewhere is
// refused). Ids that name files must be single plain names.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::commands::workflow {

// The sandbox path resolved with its links; it must be an existing folder.
std::expected<std::filesystem::path, std::string> resolve_sandbox(std::string_view sandbox_path);

// `path` (under a resolved sandbox) resolved the same way, when it lies inside the sandbox.
std::expected<std::filesystem::path, std::string> inside_sandbox(const std::filesystem::path& sandbox,
                                                                 const std::filesystem::path& path);

// Not empty, not "." or "..", no "/" and no NUL: a name that stays one file in its folder.
bool is_plain_name(std::string_view id);
// The same as a check whose error names the id.
std::expected<void, std::string> check_plain_name(std::string_view id);

// The whole file as UTF-8 text; the error is the system's text (or the UTF-8 fault).
std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace kestrune::commands::workflow
