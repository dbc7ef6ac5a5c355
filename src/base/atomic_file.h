#pragma once
// Writes a whole file so that readers see the old content or the new one, never a mix: the
// bytes go to a temporary file in the same folder, are flushed to disk, then renamed over.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::base {

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes,
                                                       std::filesystem::perms mode =
                                                           std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);

// Makes the names in `path`'s folder durable (a created file, a rename, a removal). Best effort.
void sync_parent_folder(const std::filesystem::path& path);

// Removes what write_file_atomically leaves in `folder` when its writer dies before the rename:
// files named "{name}.tmp-{pid}-{n}" whose process is gone. Files of a live process (this one
// included) stay. Answers how many were removed; a folder that cannot be read removes nothing.
std::size_t sweep_stale_temporaries(const std::filesystem::path& folder);

}  // namespace kestrune::base
