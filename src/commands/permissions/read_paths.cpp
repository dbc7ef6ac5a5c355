#include "commands/permissions/read_paths.h"

#include <glob.h>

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
#include "tool_file_ops/path_policy.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// More names than this from one word, or more entries in one walk, and the guard does not judge
// them one by one: the call is asked.
constexpr std::size_t kMostNames = 256;
constexpr std::size_t kMostWalked = 20000;
// Brace expansion is read again for each name it makes: a longer word, or one with more braces,
// is asked about rather than expanded.
constexpr std::size_t kLongestBraced = 1024;
constexpr std::size_t kMostBraces = 32;

std::string quoted(std::string_view word) { return "'" + std::string(word) + "'"; }
std::string outside_text(std::string_view word) { return quoted(word) + " names a path outside the project"; }
std::string unreadable_text(std::string_view word) { return quoted(word) + " cannot be read before it runs"; }

bool is_option_word(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// The file tools' protected names, as read_file refuses them.
std::optional<std::string> protected_pattern(const fs::path& path) {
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

// The inside of "{1..3}", "{a..c}" or "{1..9..2}" as bash counts it; nothing when it is no
// sequence, more than kMostNames names when there would be too many to judge.
std::optional<Words> sequence(std::string_view inner) {
  const auto dots = inner.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  const std::string_view from = inner.substr(0, dots);
  std::string_view to = inner.substr(dots + 2);
  long step = 1;
  if (const auto again = to.find(".."); again != std::string_view::npos) {
    char* end = nullptr;
    const std::string text(to.substr(again + 2));
    step = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') return std::nullopt;
    to = to.substr(0, again);
    if (step == 0) step = 1;
  }
  step = std::labs(step);
  const auto number = [](std::string_view text, long& value) {
    if (text.empty() || text.size() > 18) return false;
    const std::string owned(text);
    char* end = nullptr;
    value = std::strtol(owned.c_str(), &end, 10);
    return *end == '\0';
  };
  long a = 0, b = 0;
  Words names;
  if (number(from, a) && number(to, b)) {
    if (static_cast<std::size_t>(std::labs(b - a) / step) >= kMostNames) return Words(kMostNames + 1);
    const bool padded = (from.size() > 1 && (from.front() == '0' || from.starts_with("-0"))) ||
                        (to.size() > 1 && (to.front() == '0' || to.starts_with("-0")));
    const std::size_t width = padded ? std::max(from.size(), to.size()) : 0;
    for (long v = a; a <= b ? v <= b : v >= b; v += a <= b ? step : -step) {
      std::string digits = std::to_string(std::labs(v));
      const std::size_t sign = v < 0 ? 1 : 0;
      if (digits.size() + sign < width) digits.insert(0, width - digits.size() - sign, '0');
      names.push_back((v < 0 ? "-" : "") + digits);
    }
    return names;
  }
  const auto letter = [](std::string_view t) {
    return t.size() == 1 && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'));
  };
  if (!letter(from) || !letter(to)) return std::nullopt;
  const int x = from[0], y = to[0];
  for (int v = x; x <= y ? v <= y : v >= y; v += x <= y ? static_cast<int>(step) : -static_cast<int>(step))
    names.emplace_back(1, static_cast<char>(v));
  return names;
}

// A word's brace expansions ("{a,b}", sequences, nested, several in a row) as bash makes them,
// appended to `out`; false when there would be more than kMostNames.
bool expand_braces(const std::string& word, Words& out) {
  for (std::size_t open = word.find('{'); open != std::string::npos; open = word.find('{', open + 1)) {
    if (open > 0 && word[open - 1] == '$') continue;
    int depth = 0;
    std::size_t close = std::string::npos;
    std::vector<std::size_t> commas;
    for (std::size_t i = open; i < word.size(); ++i) {
      if (word[i] == '{') {
        ++depth;
      } else if (word[i] == '}' && --depth == 0) {
        close = i;
        break;
      } else if (word[i] == ',' && depth == 1) {
        commas.push_back(i);
      }
    }
    if (close == std::string::npos) continue;
    Words parts;
    if (!commas.empty()) {
      std::size_t from = open + 1;
      for (std::size_t comma : commas) {
        parts.push_back(word.substr(from, comma - from));
        from = comma + 1;
      }
      parts.push_back(word.substr(from, close - from));
    } else if (auto seq = sequence(std::string_view(word).substr(open + 1, close - open - 1))) {
      parts = std::move(*seq);
    } else {
      continue;  // "{}", "{x}": no expansion here
    }
    if (parts.size() > kMostNames) return false;
    const std::string before = word.substr(0, open);
    const std::string after = word.substr(close + 1);
    for (const auto& part : parts)
      if (!expand_braces(before + part + after, out)) return false;
    return true;
  }
  if (out.size() >= kMostNames) return false;
  out.push_back(word);
  return true;
}

std::optional<std::string> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  return std::nullopt;
}

// One name, after the expansions: the reason it is no read inside the project.
std::optional<std::string> judge_name(std::string_view name, std::string_view written, std::string_view project) {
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
    if (auto pattern = protected_pattern(normal)) return denied_text(written, *pattern);
    return std::nullopt;
  }
  const fs::path root(project);
  if (path.is_relative()) path = root / path;
  auto real_root = base::resolve_with_symlinks(root);
  auto real = base::resolve_with_symlinks(path);
  if (!real_root || !real || !base::path_inside(*real, *real_root) || base::in_app_key_folder(*real))
    return outside_text(written);
  for (const auto& form : {path.lexically_normal(), *real})
    if (auto pattern = protected_pattern(form)) return denied_text(written, *pattern);
  return std::nullopt;
}

// The names a glob pattern stands for, as the shell lists them; a pattern that matches nothing
// stays itself. Nothing when the guard cannot list them.
std::optional<Words> glob_names(const std::string& pattern, std::string_view project) {
  if (pattern.find_first_of("*?[") == std::string::npos) return Words{pattern};
  // Relative patterns are listed from the project, where the command runs.
  if (project.empty() || pattern.starts_with('~')) return std::nullopt;
  const std::string absolute = pattern.starts_with('/') ? pattern : std::string(project) + "/" + pattern;
  glob_t found{};
  const int status = ::glob(absolute.c_str(), GLOB_NOSORT, nullptr, &found);
  std::optional<Words> names;
  if (status == GLOB_NOMATCH) {
    names = Words{pattern};
  } else if (status == 0 && found.gl_pathc <= kMostNames) {
    names.emplace();
    for (std::size_t i = 0; i < found.gl_pathc; ++i) names->emplace_back(found.gl_pathv[i]);
  }
  ::globfree(&found);
  return names;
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

Options options_of(const ProgramRun& run, std::string_view short_values,
                   std::initializer_list<std::string_view> long_values) {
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
      options.longs.push_back(word);
      if (word.find('=') == std::string::npos && in_names(word, long_values) && i + 1 < run.words.size())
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
                          "--exclude-dir", "--exclude-from"});
    const bool recursive = run.program == "rgrep" || options.letters.find_first_of("rR") != std::string::npos ||
                           options.has("--recursive") || options.has("--dereference-recursive") ||
                           std::ranges::find(options.values, "d=recurse") != options.values.end() ||
                           options.has("--directories=recurse");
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
                          "--quoting-style", "--block-size", "--indicator-style"});
    if (options.letters.find('R') == std::string::npos && !options.has("--recursive")) return std::nullopt;
    walk.follows = options.letters.find('L') != std::string::npos || options.has("--dereference");
  } else if (run.program == "du") {
    options = options_of(run, "BdtX",
                         {"--block-size", "--max-depth", "--threshold", "--exclude-from", "--files0-from",
                          "--time-style", "--exclude"});
    walk.follows = options.letters.find('L') != std::string::npos || options.has("--dereference");
  } else {
    return std::nullopt;
  }
  walk.operands = std::move(options.operands);
  if (walk.operands.empty()) walk.operands.push_back(".");
  return walk;
}

// Walks `start` (a real folder inside `root`) as the program would.
std::optional<std::string> walk_folder(const fs::path& start, const fs::path& root, const Walk& walk,
                                       std::string_view written) {
  std::deque<fs::path> folders{start};
  std::set<fs::path> seen{start};
  std::size_t walked = 0;
  const auto shown = [&](const fs::path& path) { return path.lexically_relative(root).generic_string(); };
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.front());
    folders.pop_front();
    std::error_code error;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      if (++walked > kMostWalked) return unreadable_text(written);
      const fs::path& path = it->path();
      std::error_code status_error;
      const auto status = it->symlink_status(status_error);
      if (status_error) continue;
      fs::path real = path;
      if (fs::is_symlink(status)) {
        if (!walk.follows) continue;
        auto target = base::resolve_with_symlinks(path);
        if (!target || !base::path_inside(*target, root) || base::in_app_key_folder(*target))
          return outside_text(shown(path));
        real = *target;
        if (auto pattern = protected_pattern(real)) return denied_text(shown(path), *pattern);
      }
      std::error_code kind_error;
      if (fs::is_directory(real, kind_error)) {
        if (seen.insert(real).second) folders.push_back(real);
      } else if (walk.reads) {
        if (auto pattern = protected_pattern(path)) return denied_text(shown(path), *pattern);
      }
    }
  }
  return std::nullopt;
}

Words expanded(std::string_view value, const WordMarks& marks, std::string_view project, bool& unresolved) {
  Words names;
  if (!marks.expands) return Words{std::string(value)};
  Words braced;
  const bool braces = value.find('{') != std::string_view::npos;
  if (braces && (value.size() > kLongestBraced || std::ranges::count(value, '{') > static_cast<long>(kMostBraces))) {
    unresolved = true;
    return {};
  }
  if (!expand_braces(std::string(value), braced)) {
    unresolved = true;
    return {};
  }
  for (const auto& name : braced) {
    auto globbed = glob_names(name, project);
    if (!globbed || names.size() + globbed->size() > kMostNames) {
      unresolved = true;
      return {};
    }
    names.insert(names.end(), globbed->begin(), globbed->end());
  }
  return names;
}

}  // namespace

std::string home_spelled(std::string_view word) {
  for (std::string_view home : {"${HOME}", "$HOME"}) {
    if (word.starts_with(home) && (word.size() == home.size() || word[home.size()] == '/'))
      return "~" + std::string(word.substr(home.size()));
  }
  return std::string(word);
}

std::optional<std::string> word_outside(std::string_view written, const WordMarks& marks, std::string_view project) {
  const std::string spelled = home_spelled(written);
  const std::string_view value = value_of(spelled);
  if (value.empty()) return std::nullopt;
  if (value.find('$') != std::string_view::npos || value.find('`') != std::string_view::npos ||
      value.find("<()") != std::string_view::npos || value.find(">()") != std::string_view::npos)
    return unreadable_text(written);
  bool unresolved = false;
  const Words names = expanded(value, marks, project, unresolved);
  if (unresolved) return unreadable_text(written);
  for (const auto& name : names)
    if (!name.empty())
      if (auto reason = judge_name(name, written, project)) return reason;
  return std::nullopt;
}

std::optional<std::string> walk_outside(const ProgramRun& run, std::string_view project) {
  if (project.empty()) return std::nullopt;
  const auto walk = walk_of(run);
  if (!walk) return std::nullopt;
  auto root = base::resolve_with_symlinks(fs::path(project));
  if (!root) return std::nullopt;
  for (const auto& operand : walk->operands) {
    bool unresolved = false;
    const Words names = expanded(home_spelled(operand), {false, true}, project, unresolved);
    if (unresolved) return unreadable_text(operand);
    for (const auto& name : names) {
      if (name.empty() || name.front() == '~') continue;  // judged as a word
      fs::path path(name);
      if (path.is_relative()) path = fs::path(project) / path;
      auto real = base::resolve_with_symlinks(path);
      std::error_code error;
      if (!real || !base::path_inside(*real, *root) || !fs::is_directory(*real, error)) continue;
      if (auto reason = walk_folder(*real, *root, *walk, operand)) return reason;
    }
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::permissions
