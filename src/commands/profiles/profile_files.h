#pragma once
// File-level helpers of the profile store: the id rule, whole-file reads as UTF-8 text, and
// owner-only writes that replace a file in one step.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::commands::profiles {

// An id becomes a file name: one holding "/" or a NUL byte could name another path and is
// refused with a text naming the id.
std::expected<void, std::string> check_profile_id(const std::string& id);

// `dir` joined with the id followed by ".json".
std::filesystem::path profile_path(const std::filesystem::path& dir, const std::string& id);

// True when the file name's extension (the text after its last dot, none for a name without a
// dot, one whose only dot comes first, or "..") is exactly "json".
bool has_json_extension(std::string_view file_name);

// The whole file as UTF-8 text; an error text when it cannot be read or is not UTF-8.
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

// Creates `dir` and missing parents; a folder made here is readable by its owner only.
std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir);

// Writes `text` to a temporary owner-only file beside `path`, then renames it over `path`, so
// a reader sees the old or the new content and the result is owner-only also when it replaced
// an older file.
std::expected<void, std::string> write_private_file(const std::filesystem::path& path, std::string_view text);

}  // namespace kestrune::commands::profiles
