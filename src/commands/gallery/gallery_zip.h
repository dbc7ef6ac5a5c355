#pragma once
// The gallery's ZIP export: chosen items (or all) as flat Deflate entries named from their
// prompts, written to the temporary folder.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.h"

namespace kestrune::commands::gallery {

// Every run of characters other than Unicode letters, numbers and "-" becomes one "_", none left
// at either end; then the first `max_chars` characters.
std::string sanitize_stem(std::string_view text, std::size_t max_chars);

// The archive's path; "No items to export" when the selection is empty.
std::expected<std::string, std::string> zip_gallery_export(const shell::AppHandle& app,
                                                           const std::vector<std::string>& ids);

}  // namespace kestrune::commands::gallery
