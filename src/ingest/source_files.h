#pragma once
// The source files of a project folder, and their paths relative to it.

#include <filesystem>
#include <string>
#include <vector>

namespace kestrune::ingest {

// Regular files under the folder (ignore-aware walk, 50 levels, links not followed) whose
// extension names a language, sorted component by component. A missing folder gives none.
std::vector<std::filesystem::path> collect_source_files(const std::string& folder);

// The path without the folder in front (whole components; a trailing "/" on the folder makes no
// difference), or the whole path when it does not lie under the folder; bytes that are not UTF-8
// become U+FFFD.
std::string relative_path(const std::filesystem::path& path, const std::string& folder);

}  // namespace kestrune::ingest
