#include "commands/permissions/read_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/app_key_folders.h"
#include "base/glob.h"
#include "base/real_path.h"
#include "commands/permissions/word_expansion.h"
#include "tool_file_ops/path_policy.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

std::string quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

bool is_option_word(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

}  // namespace

std::string outside_text(std::string_view word) { return quoted(word) + " names a path outside the project"; }
std::string unreadable_text(std::string_view word) { return quoted(word) + " cannot be read before it runs"; }

// The file tools' protected names, as read_file refuses them.
std::optional<std::string> denied_pattern(const fs::path& path) {
  static const std::vector<base::GlobPattern> patterns = [] {
    std::vector<base::GlobPattern> compiled;
    for (auto text : tool_file_ops::builtin_denied_patterns())
      if (auto glob = base::GlobPattern::compile(text, base::GlobSyntax::Toolkit)) compiled.push_back(std::move(*glob));
    return compiled;
  }();
  std::string text = path.generic_string();
  if (!text.starts_with('/')) text.insert(text.begin(), '/');
  for (const auto& pattern : patterns)
    if (pattern.matches(text)) return pattern.text();
  return std::nullopt;
}

std::string denied_text(std::string_view word, std::string_view pattern) {
  return quoted(word) + " matches denied pattern '" + std::string(pattern) + "'";
}

namespace {

std::optional<std::string> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  return std::nullopt;
}

// One name, after the expansions: the reason it is no read inside the project.
std::optional<std::string> judge_name(std::string_view name, std::string_view written, std::string_view project,
                                      std::string_view folder) {
  fs::path path;
  if (name.front() == '~') {
    auto home = home_folder();
    if (!home || (name.size() > 1 && name[1] != '/')) return outside_text(written);
    path = fs::path(*home) / fs::path(std::string(name.substr(std::min<std::size_t>(2, name.size()))));
  } else {
    path = fs::path(std::string(name));
  }
  if (project.empty()) {
    const auto normal = path.lexically_normal();
    if (path.is_absolute() || (normal.begin() != normal.end() && *normal.begin() == ".."))
      return outside_text(written);
    if (auto pattern = denied_pattern(normal)) return denied_text(written, *pattern);
    return std::nullopt;
  }
  const fs::path root(project);
  if (path.is_relative()) path = fs::path(folder.empty() ? project : folder) / path;
  auto real_root = base::resolve_with_symlinks(root);
  auto real = base::resolve_with_symlinks(path);
  if (!real_root || !real || !base::path_inside(*real, *real_root) || base::in_app_key_folder(*real))
    return outside_text(written);
  for (const auto& form : {path.lexically_normal(), *real})
    if (auto pattern = denied_pattern(form)) return denied_text(written, *pattern);
  return std::nullopt;
}

// The value part of a word that may name a file: an option's value after "=", or glued to a
// short option ("-f../x"); the word itself otherwise. Empty: nothing names a file.
std::string_view value_of(std::string_view word) {
  if (!is_option_word(word)) return word;
  if (const auto equals = word.find('='); equals != std::string_view::npos) return word.substr(equals + 1);
  if (!word.starts_with("--") && word.size() > 2) return word.substr(2);
  return {};
}

// The folders a walking reader is told to walk and how it walks them.
struct Walk {
  Words operands;        // the words naming what it reads
  bool follows = false;  // follows links met inside the folders
  bool reads = false;    // reads the files' content
};

bool in_names(std::string_view word, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

// A program's words read with its option table: the short options whose letter is in
// `short_values` and the long ones in `long_values` take the next word as their value.
struct Options {
  Words operands;
  std::string letters;  // every short option letter met
  Words values;         // "d=recurse": a short option's letter and value
  Words longs;          // "--directories=recurse", the value joined when it was a word of its own
  bool has(std::string_view name) const {
    return std::ranges::any_of(longs, [&](const std::string& w) { return w == name || w.starts_with(std::string(name) + "="); });
  }
};

// The long option a word names: getopt takes any beginning of a name that begins no other name
// of the program ("--recu" is --recursive), with its "=value" kept. `names` are the options the
// reading needs; where another of the program's options shares the beginning the program refuses
// the word, so reading it as one of these only asks more.
std::string long_option(const std::string& word, const std::vector<std::string_view>& names) {
  const auto equals = word.find('=');
  const std::string_view name = std::string_view(word).substr(0, equals);
  if (std::ranges::find(names, name) != names.end()) return word;
  std::string_view found;
  for (std::string_view full : names) {
    if (!full.starts_with(name)) continue;
    if (!found.empty()) return word;  // more than one: the program refuses it
    found = full;
  }
  if (found.empty()) return word;
  return std::string(found) + (equals == std::string::npos ? "" : word.substr(equals));
}

// `long_flags`: the long options without a value that the reading needs, beside `long_values`.
Options options_of(const ProgramRun& run, std::string_view short_values,
                   std::initializer_list<std::string_view> long_values,
                   std::initializer_list<std::string_view> long_flags) {
  std::vector<std::string_view> names(long_values);
  names.insert(names.end(), long_flags.begin(), long_flags.end());
  Options options;
  bool options_done = false;
  for (std::size_t i = 1; i < run.words.size(); ++i) {
    const std::string& word = run.words[i];
    if (options_done || !is_option_word(word)) {
      options.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_done = true;
    } else if (word.starts_with("--")) {
      options.longs.push_back(long_option(word, names));
      const std::string& name = options.longs.back();
      if (name.find('=') == std::string::npos && in_names(name, long_values) && i + 1 < run.words.size())
        options.longs.back() += "=" + run.words[++i];
    } else {
      for (std::size_t k = 1; k < word.size(); ++k) {
        options.letters += word[k];
        if (short_values.find(word[k]) == std::string_view::npos) continue;
        std::string value = word.substr(k + 1);
        if (value.empty() && i + 1 < run.words.size()) value = run.words[++i];
        options.values.push_back(std::string(1, word[k]) + "=" + value);
        break;
      }
    }
  }
  return options;
}

std::optional<Walk> walk_of(const ProgramRun& run) {
  Walk walk;
  Options options;
  if (run.program == "grep" || run.program == "egrep" || run.program == "fgrep" || run.program == "rgrep") {
    options = options_of(run, "efmABCdD",
                         {"--regexp", "--file", "--max-count", "--after-context", "--before-context", "--context",
                          "--directories", "--devices", "--label", "--binary-files", "--include", "--exclude",
                          "--exclude-dir", "--exclude-from"},
                         {"--recursive", "--dereference-recursive"});
    // grep takes any beginning of an action's name too ("-d rec").
    const auto recurses = [](std::string_view value) { return !value.empty() && std::string_view("recurse").starts_with(value); };
    const bool recursive =
        run.program == "rgrep" || options.letters.find_first_of("rR") != std::string::npos ||
        options.has("--recursive") || options.has("--dereference-recursive") ||
        std::ranges::any_of(options.values,
                            [&](const std::string& v) { return v.starts_with("d=") && recurses(std::string_view(v).substr(2)); }) ||
        std::ranges::any_of(options.longs, [&](const std::string& w) {
          return w.starts_with("--directories=") && recurses(std::string_view(w).substr(14));
        });
    if (!recursive) return std::nullopt;
    walk.follows = options.letters.find('R') != std::string::npos || options.has("--dereference-recursive");
    walk.reads = true;
    // Without -e or -f the first operand is the pattern.
    const bool pattern_given = options.letters.find_first_of("ef") != std::string::npos || options.has("--regexp") ||
                               options.has("--file");
    if (!pattern_given && !options.operands.empty()) options.operands.erase(options.operands.begin());
  } else if (run.program == "ls") {
    options = options_of(run, "ITw",
                         {"--ignore", "--hide", "--width", "--tabsize", "--format", "--sort", "--time", "--time-style",
                          "--quoting-style", "--block-size", "--indicator-style"},
                         {"--recursive", "--dereference"});
    if (options.letters.find('R') == std::string::npos && !options.has("--recursive")) return std::nullopt;
    walk.follows = options.letters.find('L') != std::string::npos || options.has("--dereference");
  } else if (run.program == "du") {
    options = options_of(run, "BdtX",
                         {"--block-size", "--max-depth", "--threshold", "--exclude-from", "--files0-from",
                          "--time-style", "--exclude"},
                         {"--dereference"});
    walk.follows = options.letters.find('L') != std::string::npos || options.has("--dereference");
  } else {
    return std::nullopt;
  }
  walk.operands = std::move(options.operands);
  if (walk.operands.empty()) walk.operands.push_back(".");
  return walk;
}

// An entry's kind from its folder's listing, asked of the system only when the listing does not say.
unsigned char entry_kind(int folder, const struct dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat status {};
  if (::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(status.st_mode)) return DT_DIR;
  if (S_ISLNK(status.st_mode)) return DT_LNK;
  return DT_REG;
}

// Walks `start` (a real folder inside `root`) as the program would, each entry's kind read once.
std::optional<std::string> walk_folder(const fs::path& start, const fs::path& root, const Walk& walk,
                                       std::string_view written, ReadBudget& budget) {
  std::deque<fs::path> folders{start};
  std::set<std::pair<dev_t, ino_t>> seen;  // folders reached through links, which may loop
  const auto shown = [&](const fs::path& path) { return path.lexically_relative(root).generic_string(); };
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.front());
    folders.pop_front();
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) continue;  // unreadable folders are skipped, as the programs skip them
    std::optional<std::string> reason;
    while (struct dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (!budget.take_entry()) {
        reason = unreadable_text(written);
        break;
      }
      const fs::path path = folder / std::string(name);
      const unsigned char kind = entry_kind(::dirfd(listing), *entry);
      if (kind == DT_DIR) {
        folders.push_back(path);
        continue;
      }
      if (kind == DT_LNK) {
        if (!walk.follows) continue;
        auto target = base::resolve_with_symlinks(path);
        if (!target || !base::path_inside(*target, root) || base::in_app_key_folder(*target)) {
          reason = outside_text(shown(path));
          break;
        }
        if (auto pattern = denied_pattern(*target)) {
          reason = denied_text(shown(path), *pattern);
          break;
        }
        struct stat status {};
        if (::stat(target->c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
          if (seen.insert({status.st_dev, status.st_ino}).second) folders.push_back(*target);
          continue;
        }
      }
      if (walk.reads)
        if (auto pattern = denied_pattern(path)) {
          reason = denied_text(shown(path), *pattern);
          break;
        }
    }
    ::closedir(listing);
    if (reason) return reason;
  }
  return std::nullopt;
}

}  // namespace

bool holds_expansion(std::string_view word) {
  return word.find('$') != std::string_view::npos || word.find('`') != std::string_view::npos ||
         word.find("<()") != std::string_view::npos || word.find(">()") != std::string_view::npos;
}

std::string home_spelled(std::string_view word) {
  for (std::string_view home : {"${HOME}", "$HOME"}) {
    if (word.starts_with(home) && (word.size() == home.size() || word[home.size()] == '/'))
      return "~" + std::string(word.substr(home.size()));
  }
  return std::string(word);
}

std::optional<std::string> word_outside(std::string_view written, const WordMarks& marks, std::string_view project,
                                        ReadBudget& budget, std::string_view folder) {
  const std::string_view from = folder.empty() ? project : folder;
  // A word handed over as written names what it spells, "$" and all; a leading "~" is still read
  // as the home folder, which programs such as ssh make of it themselves.
  const std::string spelled = marks.literal ? std::string(written) : home_spelled(written);
  const std::string_view value = value_of(spelled);
  if (value.empty()) return std::nullopt;
  if (!marks.literal && holds_expansion(value)) return unreadable_text(written);
  std::optional<Words> names;
  if (marks.expands) {
    names = expand_word(value, from, budget);
  } else if (budget.take_names(1)) {
    names = Words{std::string(value)};
  }
  if (!names) return unreadable_text(written);
  for (const auto& name : *names)
    if (!name.empty())
      if (auto reason = judge_name(name, written, project, folder)) return reason;
  return std::nullopt;
}

std::optional<std::string> walk_outside(const ProgramRun& run, std::string_view project, ReadBudget& budget,
                                        std::string_view folder) {
  if (project.empty()) return std::nullopt;
  const std::string_view from = folder.empty() ? project : folder;
  const auto walk = walk_of(run);
  if (!walk) return std::nullopt;
  auto root = base::resolve_with_symlinks(fs::path(project));
  if (!root) return std::nullopt;
  std::set<fs::path> walked;  // a folder named twice is walked once
  // Words no shell reads name what they spell.
  const bool literal = !run.marks.empty() && std::ranges::all_of(run.marks, [](const WordMarks& m) { return m.literal; });
  for (const auto& operand : walk->operands) {
    // The operand's names were counted when its word was judged; the folders it lists count again.
    ReadBudget again;
    again.entries = budget.entries;
    auto names = literal ? std::optional<Words>(Words{}) : expand_word(home_spelled(operand), from, again);
    budget.entries = again.entries;
    if (!names) return unreadable_text(operand);
    // A quoted glob reaches the program as written: the folder of that very name is walked too.
    if (std::ranges::find(*names, operand) == names->end()) names->push_back(operand);
    for (const auto& name : *names) {
      if (name.empty() || name.front() == '~') continue;  // judged as a word
      fs::path path(name);
      if (path.is_relative()) path = fs::path(from) / path;
      auto real = base::resolve_with_symlinks(path);
      std::error_code error;
      if (!real || !base::path_inside(*real, *root) || !fs::is_directory(*real, error)) continue;
      if (!walked.insert(*real).second) continue;
      if (auto reason = walk_folder(*real, *root, *walk, operand, budget)) return reason;
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_walk_outside(const fs::path& folder, const fs::path& root, std::string_view written,
                                             ReadBudget& budget) {
  Walk walk;
  walk.reads = true;
  return walk_folder(folder, root, walk, written, budget);
}

}  // namespace kestrune::commands::permissions
