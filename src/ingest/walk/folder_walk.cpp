/*
 * Collects the files below a folder while applying ignore rules from several sources. Before
 * walking, it climbs from the folder to the filesystem root to find the enclosing repository and
 * the parents' ignore files. The walk then uses an explicit stack of frames, each carrying the
 * rule levels that apply to its folder, deepest first. is_ignored asks these levels in order and
 * falls back to the repository-wide rules, so the order in which levels are stored is what decides
 * precedence.
 */
#include "ingest/walk/folder_walk.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "ingest/walk/ignore_rules.h"

namespace kestrune::ingest::walk {

namespace fs = std::filesystem;

namespace {

// One folder's ignore files; gitignore only inside a work tree.
struct Level {
  std::optional<IgnoreRules> ignore;
  std::optional<IgnoreRules> gitignore;
};

struct Frame {
  fs::path dir;
  // 0 for the start folder; the entries of a folder at depth d lie at level d + 1.
  std::size_t depth;
  // Once true, it stays true for the folders below, and their .gitignore files are read.
  bool in_work_tree;
  // Levels of this folder and every folder above it, deepest first; shared with the parent.
  std::shared_ptr<const std::vector<Level>> levels;
};

bool exists_entry(const fs::path& path) {
  std::error_code ec;
  // Looks at the entry itself without following links. Its type doesn't matter, so a .git that is
  // a plain file counts as well as a folder.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

Level read_level(const fs::path& dir, bool in_work_tree) {
  Level level;
  level.ignore = IgnoreRules::read(dir / ".ignore", dir);
  if (in_work_tree) level.gitignore = IgnoreRules::read(dir / ".gitignore", dir);
  return level;
}

}  // namespace

std::vector<fs::path> walk_files(const fs::path& folder, WalkOptions options) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;

  // The repository the folder lies in, if any: the nearest folder, itself or above, with ".git".
  const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  std::optional<fs::path> repo_root;
  std::vector<fs::path> ancestors;  // the folder's parents, nearest first
  // Stops at the filesystem root, whose parent_path is itself. The climb goes on after a
  // repository is found, because .ignore files count above it too.
  for (fs::path p = absolute;; p = p.parent_path()) {
    if (!repo_root && exists_entry(p / ".git")) repo_root = p;
    if (p != absolute) ancestors.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::optional<IgnoreRules> repo_exclude, global;
  if (repo_root) {
    repo_exclude = IgnoreRules::read(*repo_root / ".git" / "info" / "exclude", *repo_root);
    if (const fs::path g = global_excludes_file(*repo_root); !g.empty()) global = IgnoreRules::read(g, *repo_root);
  }

  // Parents' ignore files, shallowest last; a parent's .gitignore counts only inside the repository.
  auto parent_levels = std::make_shared<std::vector<Level>>();
  for (const fs::path& p : ancestors) {
    // The added "/" keeps a sibling with a longer name out: "/r/app2" doesn't start with
    // "/r/app/".
    const bool in_repo = repo_root && (p == *repo_root || p.native().starts_with(repo_root->native() + "/"));
    parent_levels->push_back(read_level(p, in_repo));
  }

  const bool root_in_repo = repo_root.has_value();
  // The first verdict other than None ends the search, and Keep does so as much as Ignore. If a
  // parent ignores "*.log" and a deeper file has "!keep.log", keep.log gets Keep at the deeper
  // level and the parent's rule isn't asked.
  auto is_ignored = [&](const fs::path& path, bool is_dir, const std::vector<Level>& levels) {
    for (const Level& level : levels) {
      for (const auto* rules : {&level.ignore, &level.gitignore}) {
        if (!*rules) continue;
        switch ((*rules)->match(path, is_dir)) {
          case IgnoreVerdict::Ignore: return true;
          case IgnoreVerdict::Keep: return false;
          case IgnoreVerdict::None: break;
        }
      }
    }
    for (const auto* rules : {&repo_exclude, &global}) {
      if (!*rules) continue;
      switch ((*rules)->match(path, is_dir)) {
        case IgnoreVerdict::Ignore: return true;
        case IgnoreVerdict::Keep: return false;
        case IgnoreVerdict::None: break;
      }
    }
    return false;
  };

  auto root_levels = std::make_shared<std::vector<Level>>();
  root_levels->push_back(read_level(absolute, root_in_repo));
  root_levels->insert(root_levels->end(), parent_levels->begin(), parent_levels->end());

  // The frame holds the folder as the caller gave it, so the returned paths keep that form; the
  // absolute path serves for matching and for reading ignore files.
  std::vector<Frame> stack{{folder, 0, root_in_repo, root_levels}};
  while (!stack.empty()) {
    Frame frame = std::move(stack.back());
    stack.pop_back();
    fs::directory_iterator it(frame.dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // An error while listing ends this folder only; files already collected stay and the other
      // frames go on.
      if (ec) break;
      const fs::directory_entry& entry = *it;
      const fs::path& path = entry.path();
      const std::string name = path.filename().string();
      // Also keeps the walk out of .git itself.
      if (name.starts_with('.')) continue;
      std::error_code type_ec;
      const fs::file_status status = entry.symlink_status(type_ec);
      if (type_ec || fs::is_symlink(status)) continue;
      const bool is_dir = fs::is_directory(status);
      if (!is_dir && !fs::is_regular_file(status)) continue;
      // Rules were read with absolute base folders, so the path to match has to be absolute too.
      const fs::path absolute_path = absolute / path.lexically_relative(folder);
      // An ignored folder isn't pushed, so a Keep rule for something inside it has no effect.
      if (is_ignored(absolute_path, is_dir, *frame.levels)) continue;
      if (!is_dir) {
        files.push_back(path);
        continue;
      }
      // With max_depth 50, a folder at depth 49 is still listed and its files lie at level 50; its
      // subfolders would be depth 50 and are left out.
      if (frame.depth + 1 >= options.max_depth) continue;  // its entries would lie deeper than the limit
      // A nested repository switches .gitignore on from here down, even if the start folder lies
      // in none.
      const bool in_work_tree = frame.in_work_tree || exists_entry(absolute_path / ".git");
      auto levels = std::make_shared<std::vector<Level>>();
      levels->push_back(read_level(absolute_path, in_work_tree));
      // The folder's own level goes in front of the inherited ones, which keeps the list deepest
      // first. The new vector leaves the parent's list, shared with its frame, unchanged.
      levels->insert(levels->end(), frame.levels->begin(), frame.levels->end());
      stack.push_back({path, frame.depth + 1, in_work_tree, std::move(levels)});
    }
  }
  return files;
}

}  // namespace kestrune::ingest::walk
