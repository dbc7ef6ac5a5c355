#pragma once
// The global excludes file git would use for a repository, as git itself reads its configuration
// (includes, quoting, comments, "~/" and every level of it): core.excludesFile, else
// $XDG_CONFIG_HOME/git/ignore (or ~/.config/git/ignore), which is also the answer where git is
// not installed.

#include <filesystem>

namespace kestrune::process {

// Empty where there is none (an empty setting, or neither XDG_CONFIG_HOME nor HOME set). A
// relative setting is relative to `repo_root`, where git reads it.
std::filesystem::path global_excludes_file(const std::filesystem::path& repo_root);

}  // namespace kestrune::process
