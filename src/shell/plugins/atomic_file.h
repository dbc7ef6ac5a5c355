#pragma once
// Writes a whole file so that readers see the old content or the new one, never a mix: the
// bytes go to a temporary file in the same folder, are flushed to disk, then renamed over.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::shell::plugins {

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes,
                                                       std::filesystem::perms mode =
                                                           std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);

}  // namespace kestrune::shell::plugins
