#pragma once
// Paths the page hands to the file commands: "~" expanded and links resolved before use. A
// source must be a regular file, since reading a FIFO or a device could block for ever.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::commands::gallery {

// The resolved path of an existing regular file; the error is the cause's text alone, for the
// caller to put behind its own lead-in.
std::expected<std::filesystem::path, std::string> readable_source(std::string_view path_text);

// The resolved path to write to (its folder must exist; the file may not).
std::expected<std::filesystem::path, std::string> writable_destination(std::string_view path_text);

// Copies `source` over `destination`, creating or replacing it; the error is the system's text.
std::expected<void, std::string> copy_regular_file(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination);

// Copies what is left to read of the open file `source` over `destination`, creating or
// replacing it; the error is the system's text.
std::expected<void, std::string> copy_open_file(int source, const std::filesystem::path& destination);

// Reads a whole file; the error is the system's text.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace kestrune::commands::gallery
