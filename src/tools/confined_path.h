#pragma once
// Path arguments of the tools that change or send files: the path rule, then the project as the
// only place they may name. The refusal is the file toolkit's own wording.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

// "Path '{path}' is outside allowed directories", naming the resolved path.
std::string outside_text(std::string_view path);

// The resolved path (symlinks in it resolved) when it lies inside the project folder.
std::expected<std::filesystem::path, std::string> confined_path(std::string_view argument,
                                                                const tools::ExecutorContext& context);

// For the tools that write, move or remove the file: confined as above, and by every writer's
// ".git" rule (tools::confine_write_path): "Cannot modify sensitive path containing '.git/'".
std::expected<std::filesystem::path, std::string> confined_write_path(std::string_view argument,
                                                                      const tools::ExecutorContext& context);

// For the tools that send a file out of the machine: the resolved path when it lies inside the
// project and matches none of the protected patterns (keys, credentials, environment files);
// otherwise "Path '{path}' is outside allowed directories" or "Path '{path}' matches denied
// pattern '{pattern}'".
std::expected<std::filesystem::path, std::string> outbound_file_path(std::string_view argument,
                                                                     const std::string& sandbox_path);

}  // namespace kestrune::commands::agent::executor_tools

namespace kestrune::commands::agent::executor_tools {

// For a file that leaves the machine: confined as above, and matching none of the protected
// patterns (keys, credentials, environment files): "Path '{path}' matches denied pattern '{pattern}'".
std::expected<std::filesystem::path, std::string> confined_outgoing_path(std::string_view argument,
                                                                         const tools::ExecutorContext& context);

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace kestrune::commands::agent::executor_tools
