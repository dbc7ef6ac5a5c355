#pragma once
// Reading the scanned files: whole, with one open and as few reads as the size allows.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrune::commands::scanner {

// One file read whole as UTF-8 text; none when it can't be read or isn't UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);

// `file`'s bytes in `buffer`, replacing what it held (its capacity is kept for the next file);
// false when the file can't be opened or read.
bool read_file_into(const std::filesystem::path& file, std::string& buffer);

// Reads `file` into `out`, which has room for `expected` bytes: true when the file held exactly
// that many, false when it can't be read or its length differs (what `out` holds is then unspecified).
bool read_exactly(const std::filesystem::path& file, char* out, std::size_t expected);

std::string readable_duration(std::chrono::nanoseconds elapsed);

}  // namespace kestrune::commands::scanner
