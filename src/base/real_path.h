#pragma once
// A path as the kernel will see it: the real path (symlinks resolved) of its longest existing
// prefix, then the rest, which may hold no ".." (a ".." after a link need not mean its parent).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::base {

std::expected<std::filesystem::path, std::string> resolve_with_symlinks(const std::filesystem::path& path);

// `candidate` lies in `root` or is `root`, compared by whole components.
bool path_inside(const std::filesystem::path& candidate, const std::filesystem::path& root);

// A component of `path` is ".git" (any letter case, "/" or "\\" as separator): the path names a
// repository's own folder or something in it, whose configuration and hooks git runs.
bool names_git_folder(std::string_view path);

}  // namespace kestrune::base
