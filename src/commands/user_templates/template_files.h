#pragma once
// File helpers of the template commands: the operating system's error texts, whole-file reads,
// and the resolution of the paths the page sends (a chosen PDF, a card's output path).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::commands::user_templates {

// The whole file's bytes, or the error number.
std::expected<std::string, int> read_file_bytes(const std::filesystem::path& path);

// A path the page sent for reading: the tilde expanded, links resolved, and a regular file at
// the end; the error is an os_error_text or "not a regular file".
std::expected<std::filesystem::path, std::string> resolve_readable_file(std::string_view path);

// A path the page sent for writing: the tilde expanded and the links of the existing part
// resolved; the file itself may not exist yet.
std::filesystem::path resolve_output_path(std::string_view path);

}  // namespace kestrune::commands::user_templates
