/*
 * Walks a folder tree and calls the visitor for each entry that the hidden, name and ignore rules
 * let through. Walker::run first finds the enclosing repository and reads the ignore files from
 * the root down to the start; descend then goes deeper and adds a Level for each folder that has
 * rules. The Levels form a chain of parents that ignored climbs from the innermost outwards. A
 * false from either callback passes up through every descend call and ends the walk.
 */
#include "tool_code_search/search_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/ignore_rules.h"
#include "process/git_excludes_file.h"

namespace tool_code_search {
namespace fs = std::filesystem;
using kestrune::base::IgnoreRules;
using kestrune::base::IgnoreVerdict;

namespace {

// One folder's ignore files.
struct Level {
  std::optional<IgnoreRules> ignore;
  std::optional<IgnoreRules> gitignore;
  std::shared_ptr<const Level> parent;  // the folder above, up to the file system's root
};

// lstat does not follow links, so a dangling link counts as existing; a ".git" may be a file as
// well as a folder.
bool exists_entry(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Holds the state of one walk; repo_root_ must be settled before read_level runs, as in_repo
// depends on it.
class Walker {
 public:
  Walker(const WalkRules& rules, const std::function<bool(const std::string&, bool)>& visit)
      : rules_(rules), visit_(visit) {}

  void run(const fs::path& start) {
    // The repository the start lies in, if any, and the ignore files of the folders above it.
    std::vector<fs::path> chain;
    // Climbs until a path is its own parent, which is the root. The first ".git" met is the
    // nearest one and wins.
    for (fs::path p = start;; p = p.parent_path()) {
      if (!repo_root_ && exists_entry(p / ".git")) repo_root_ = p;
      chain.push_back(p);
      if (p == p.parent_path()) break;
    }
    if (rules_.respect_gitignore && repo_root_) {
      repo_exclude_ = IgnoreRules::read(*repo_root_ / ".git" / "info" / "exclude", *repo_root_);
      if (const fs::path global = kestrune::process::global_excludes_file(*repo_root_); !global.empty())
        global_ = IgnoreRules::read(global, *repo_root_);
    }
    std::shared_ptr<const Level> level;
    // chain runs from the start upwards, so it is read backwards: each Level needs its parent made
    // first.
    for (auto p = chain.rbegin(); p != chain.rend(); ++p) level = read_level(*p, level);
    descend(start.native(), level);
  }

 private:
  bool in_repo(const fs::path& folder) const {
    // The added "/" keeps "/a/repo2" from counting as inside "/a/repo".
    return repo_root_ && (folder == *repo_root_ || folder.native().starts_with(repo_root_->native() + "/"));
  }

  std::shared_ptr<const Level> read_level(const fs::path& folder, std::shared_ptr<const Level> parent) {
    auto level = std::make_shared<Level>();
    level->ignore = IgnoreRules::read(folder / ".ignore", folder);
    if (rules_.respect_gitignore && in_repo(folder)) level->gitignore = IgnoreRules::read(folder / ".gitignore", folder);
    level->parent = std::move(parent);
    // A folder without ignore files adds nothing to search.
    if (!level->ignore && !level->gitignore) return level->parent;
    return level;
  }

  bool ignored(const std::string& path, bool is_dir, const Level* level) const {
    // The first rule set with a verdict decides, and Keep ends the search as firmly as Ignore. The
    // break under None leaves only the switch, so the next set is asked.
    for (; level; level = level->parent.get())
      for (const auto* rules : {&level->ignore, &level->gitignore})
        if (*rules)
          switch ((*rules)->match_text(path, is_dir)) {
            case IgnoreVerdict::Ignore: return true;
            case IgnoreVerdict::Keep: return false;
            case IgnoreVerdict::None: break;
          }
    // Asked last, so an ignore file in any folder overrides both.
    for (const auto* rules : {&repo_exclude_, &global_})
      if (*rules)
        switch ((*rules)->match_text(path, is_dir)) {
          case IgnoreVerdict::Ignore: return true;
          case IgnoreVerdict::Keep: return false;
          case IgnoreVerdict::None: break;
        }
    return false;
  }

  // False once the visitor asked to stop.
  bool descend(const std::string& folder, std::shared_ptr<const Level> level) {
    DIR* dir = ::opendir(folder.c_str());
    // An unreadable folder is passed over; false would end the whole walk.
    if (!dir) return true;
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (!rules_.include_hidden && name.starts_with('.')) continue;
      if (rules_.keep_name && !rules_.keep_name(name)) continue;
      std::string path = folder;
      if (!path.ends_with('/')) path += '/';
      path += name;
      unsigned char type = entry->d_type;
      // Some file systems do not report the type in the entry. lstat is used so that a link is
      // still seen as a link, and whatever is neither folder nor link is treated as a file.
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
      }
      bool is_dir = type == DT_DIR;
      const bool is_link = type == DT_LNK;
      if (is_link) {
        struct stat target {};
        // A link whose target cannot be read is not skipped here and reaches the visitor marked as
        // a link.
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;  // links to folders: passed over
      }
      // An ignored folder is never entered, so a Keep rule inside it has no effect.
      if (ignored(path, is_dir, level.get())) continue;
      if (is_dir) {
        if (rules_.visit_folder && !rules_.visit_folder(path)) return false;
        // When the start lies in no repository, one found below it becomes the root for its own
        // subtree. It is set before read_level so that its ".gitignore" is read, and reset
        // afterwards so that sibling folders are not taken as part of it.
        const bool entering_repo = !repo_root_ && rules_.respect_gitignore && exists_entry(fs::path(path) / ".git");
        if (entering_repo) repo_root_ = path;
        const bool go_on = descend(path, read_level(path, level));
        if (entering_repo) repo_root_.reset();
        if (!go_on) return false;
        continue;
      }
      if (!visit_(path, is_link)) return false;
    }
    return true;
  }

  // Both are references, so the caller's objects must outlive the Walker.
  const WalkRules& rules_;
  const std::function<bool(const std::string&, bool)>& visit_;
  std::optional<fs::path> repo_root_;
  std::optional<IgnoreRules> repo_exclude_, global_;
};

}  // namespace

void walk_search_tree(const fs::path& start, const WalkRules& rules,
                      const std::function<bool(const std::string&, bool is_link)>& visit) {
  struct stat info {};
  if (::stat(start.c_str(), &info) != 0) return;
  // A file as the start goes straight to the visitor, with no hidden or ignore rule applied. stat
  // follows a link, so the second lstat is what tells whether the start is one.
  if (!S_ISDIR(info.st_mode)) {
    struct stat own {};
    visit(start.native(), ::lstat(start.c_str(), &own) == 0 && S_ISLNK(own.st_mode));
    return;
  }
  Walker(rules, visit).run(start);
}

}  // namespace tool_code_search
