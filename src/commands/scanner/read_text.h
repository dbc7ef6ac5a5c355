#pragma once
// One file read whole as UTF-8 text; none when it can't be read or isn't UTF-8.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrune::commands::scanner {
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);
std::string readable_duration(std::chrono::nanoseconds elapsed);
}  // namespace kestrune::commands::scanner
