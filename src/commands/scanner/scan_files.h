#pragma once
// Which files the scanners look at: the ignore-aware walk narrowed to known source and text
// files, in component-wise path order.

#include <filesystem>
#include <string>
#include <vector>

namespace kestrune::commands::scanner {

// The part after the last '.', ASCII lower-cased; empty when the name has none (".bashrc",
// "..", "Makefile") or it is not UTF-8.
std::string lower_extension(const std::filesystem::path& file);

// Files under `root` the walk keeps: hidden entries skipped, ignore files honoured, depth 50,
// links not followed, only the walk's extensions and the names makefile, rakefile, dockerfile.
std::vector<std::filesystem::path> collect_scan_files(const std::filesystem::path& root);

// `file` relative to `root` as text (invalid UTF-8 replaced); the full path when `root` is not
// a leading part of it.
std::string display_path(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace kestrune::commands::scanner
