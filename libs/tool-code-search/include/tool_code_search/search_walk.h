#pragma once
// The search's walk: depth-first, each folder's entries in the order the system gives them, links
// not followed. Hidden entries are skipped unless asked for; ".ignore" files (in every folder and
// the folders above the start) always apply, ".gitignore" files, the repository's info/exclude
// and the global excludes file only with `respect_gitignore` and inside a git work tree. Deeper
// files win over shallower ones, ".ignore" over ".gitignore". Unreadable items are skipped.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tool_code_search {

struct WalkRules {
  bool include_hidden = false;
  bool respect_gitignore = true;
  // Entries below the start whose name this refuses are dropped; a refused folder is not entered.
  std::function<bool(std::string_view name)> keep_name;
  // Called with each folder below the start before its contents; false ends the walk.
  std::function<bool(const std::string& path)> visit_folder;
};

// Calls `visit` with every non-folder entry (links to folders are passed over), as the start
// joined with its relative path, and whether it is a link; `visit` returns false to end the walk.
// A file as the start is visited alone. Paths stay plain text: a large tree has many entries.
void walk_search_tree(const std::filesystem::path& start, const WalkRules& rules,
                      const std::function<bool(const std::string& path, bool is_link)>& visit);

}  // namespace tool_code_search
