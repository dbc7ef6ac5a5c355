#pragma once
// The rules of one file in gitignore format (.gitignore, .ignore, a repository's info/exclude,
// the global excludes file): comments, "!" to re-include, a trailing "/" for folders only, a
// "/" at the start or inside to anchor the pattern at the file's folder, and the path globs of
// base/glob.h. The last rule that matches decides.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/glob.h"

namespace kestrune::base {

enum class IgnoreVerdict { None, Ignore, Keep };

class IgnoreRules {
 public:
  IgnoreRules() = default;
  // `base` is the folder the patterns are relative to.
  static IgnoreRules parse(std::string_view text, std::filesystem::path base);
  // An absent or unreadable file has no rules.
  static std::optional<IgnoreRules> read(const std::filesystem::path& file, std::filesystem::path base);

  // `path` is absolute (or relative the same way as the base); a path outside the base is None.
  IgnoreVerdict match(const std::filesystem::path& path, bool is_dir) const;
  // The same for an absolute, normalized path given as text (a walker's joined path): no path
  // object is built, which matters once per entry of a large tree.
  IgnoreVerdict match_text(std::string_view path, bool is_dir) const;
  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    GlobPattern glob;
    bool negated = false;
    bool dir_only = false;
    bool anchored = false;
  };
  IgnoreVerdict match_relative(std::string_view relative, bool is_dir) const;

  std::filesystem::path base_;
  std::vector<Rule> rules_;
};

}  // namespace kestrune::base
