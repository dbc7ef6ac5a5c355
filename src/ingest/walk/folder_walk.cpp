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
  std::size_t depth;
  bool in_work_tree;
  // Levels of this folder and every folder above it, deepest first; shared with the parent.
  std::shared_ptr<const std::vector<Level>> levels;
};

bool exists_entry(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

Level read_level(const fs::path& dir, bool in_work_tree) {
  Level level;
  level.ignore = IgnoreRules::read(dir / ".ignore", dir);
  if (in_work_tree) level.gitignore = IgnoreRules::read(dir / ".gitignore", dir);
  return level;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<fs::path> home() {
  const char* h = std::getenv("HOME");
  if (h == nullptr || *h == '\0') return std::nullopt;
  return fs::path(h);
}

fs::path xdg_config() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x != nullptr && *x != '\0') return fs::path(x);
  if (auto h = home()) return *h / ".config";
  return {};
}

// core.excludesFile from one git config file, if set there.
std::optional<std::string> excludes_setting(const fs::path& config) {
  std::ifstream in(config);
  if (!in) return std::nullopt;
  std::optional<std::string> value;
  std::string line;
  bool in_core = false;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    std::string_view l(line);
    l.remove_prefix(first);
    if (l.starts_with('#') || l.starts_with(';')) continue;
    if (l.starts_with('[')) {
      const auto close = l.find(']');
      in_core = close != std::string_view::npos && lower(std::string(l.substr(1, close - 1))) == "core";
      continue;
    }
    if (!in_core) continue;
    const auto eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(l.substr(0, eq));
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (lower(key) != "excludesfile") continue;
    std::string v(l.substr(eq + 1));
    const auto begin = v.find_first_not_of(" \t");
    v = begin == std::string::npos ? "" : v.substr(begin);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    value = v;  // a later setting wins
  }
  return value;
}

}  // namespace

fs::path global_excludes_file() {
  std::optional<std::string> setting;
  const fs::path xdg = xdg_config();
  if (!xdg.empty()) {
    if (auto v = excludes_setting(xdg / "git" / "config")) setting = v;
  }
  if (auto h = home()) {
    if (auto v = excludes_setting(*h / ".gitconfig")) setting = v;
  }
  if (setting && !setting->empty()) {
    if (setting->starts_with("~/")) {
      if (auto h = home()) return *h / setting->substr(2);
    }
    return fs::path(*setting);
  }
  if (xdg.empty()) return {};
  return xdg / "git" / "ignore";
}

std::vector<fs::path> walk_files(const fs::path& folder, WalkOptions options) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;

  // The repository the folder lies in, if any: the nearest folder, itself or above, with ".git".
  const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  std::optional<fs::path> repo_root;
  std::vector<fs::path> ancestors;  // the folder's parents, nearest first
  for (fs::path p = absolute;; p = p.parent_path()) {
    if (!repo_root && exists_entry(p / ".git")) repo_root = p;
    if (p != absolute) ancestors.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::optional<IgnoreRules> repo_exclude, global;
  if (repo_root) {
    repo_exclude = IgnoreRules::read(*repo_root / ".git" / "info" / "exclude", *repo_root);
    if (const fs::path g = global_excludes_file(); !g.empty()) global = IgnoreRules::read(g, *repo_root);
  }

  // Parents' ignore files, shallowest last; a parent's .gitignore counts only inside the repository.
  auto parent_levels = std::make_shared<std::vector<Level>>();
  for (const fs::path& p : ancestors) {
    const bool in_repo = repo_root && (p == *repo_root || p.native().starts_with(repo_root->native() + "/"));
    parent_levels->push_back(read_level(p, in_repo));
  }

  const bool root_in_repo = repo_root.has_value();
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

  std::vector<Frame> stack{{folder, 0, root_in_repo, root_levels}};
  while (!stack.empty()) {
    Frame frame = std::move(stack.back());
    stack.pop_back();
    fs::directory_iterator it(frame.dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& entry = *it;
      const fs::path& path = entry.path();
      const std::string name = path.filename().string();
      if (name.starts_with('.')) continue;
      std::error_code type_ec;
      const fs::file_status status = entry.symlink_status(type_ec);
      if (type_ec || fs::is_symlink(status)) continue;
      const bool is_dir = fs::is_directory(status);
      if (!is_dir && !fs::is_regular_file(status)) continue;
      const fs::path absolute_path = absolute / path.lexically_relative(folder);
      if (is_ignored(absolute_path, is_dir, *frame.levels)) continue;
      if (!is_dir) {
        files.push_back(path);
        continue;
      }
      if (frame.depth + 1 >= options.max_depth) continue;  // its entries would lie deeper than the limit
      const bool in_work_tree = frame.in_work_tree || exists_entry(absolute_path / ".git");
      auto levels = std::make_shared<std::vector<Level>>();
      levels->push_back(read_level(absolute_path, in_work_tree));
      levels->insert(levels->end(), frame.levels->begin(), frame.levels->end());
      stack.push_back({path, frame.depth + 1, in_work_tree, std::move(levels)});
    }
  }
  return files;
}

}  // namespace kestrune::ingest::walk
