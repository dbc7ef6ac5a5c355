#include "commands/permissions/read_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/app_key_folders.h"
#include "base/glob.h"
#include "base/real_path.h"
#include "commands/permissions/command_words.h"
#include "commands/permissions/git_forms.h"
#include "commands/permissions/linked_files.h"
#include "commands/permissions/sed_scripts.h"
#include "commands/permissions/word_expansion.h"
#include "tool_file_ops/path_policy.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

std::string quoted(std::string_view word) { return command_words::in_quotes(word); }

bool is_option_word(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

}  // namespace

std::string outside_text(std::string_view word) { return quoted(word) + " names a path outside the project"; }
std::string unreadable_text(std::string_view word) { return quoted(word) + " cannot be read before it runs"; }

namespace {

// "20,000"
std::string most_entries_shown() {
  std::string digits = std::to_string(kMostEntries);
  for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

std::string past_entries_text(std::string_view word) {
  return quoted(word) + " is not checked whole: with it the call lists more than the " + most_entries_shown() +
         " folder entries the guard reads before a command runs, so whether it reaches a protected file or one "
         "outside the project is not known";
}

std::string past_listed_names_text(std::string_view command) {
  return quoted(command) + " is not checked whole: git lists more names for it than the " + most_entries_shown() +
         " the guard reads before a command runs, so whether it prints a protected file or one outside the project "
         "is not known";
}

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

// A name and the folder it is read from. A folder that a cd of the line leads to may not be there
// yet ("mkdir -p build && cd build && cmake .."): made as a folder, it is left again by a ".." in
// front of a name. So the parts of it still to be made go in front of the name, each such ".."
// taking one off, and the name is read from the folder that is there: "..", read from a "build"
// still to be made in the project, is the project itself. Any other name stays as it is.
struct NameFrom {
  std::string folder;
  std::string name;
};

NameFrom from_folder_there(std::string_view folder, std::string_view name) {
  NameFrom kept{std::string(folder), std::string(name)};
  if (folder.empty() || name.empty() || name.front() == '/' || name.front() == '~') return kept;
  std::vector<fs::path> to_make;
  fs::path there(folder);
  for (std::error_code error; there.has_relative_path(); there = there.parent_path()) {
    if (fs::symlink_status(there, error).type() != fs::file_type::not_found) break;
    if (!there.filename().empty()) to_make.insert(to_make.begin(), there.filename());
  }
  if (to_make.empty()) return kept;
  const fs::path written(std::string{name});
  auto part = written.begin();
  for (; part != written.end() && (*part == "." || (*part == ".." && !to_make.empty())); ++part)
    if (*part == "..") to_make.pop_back();
  fs::path rebased;
  for (const auto& made : to_make) rebased /= made;
  for (; part != written.end(); ++part) rebased /= *part;
  return {there.string(), rebased.empty() ? std::string(".") : rebased.string()};
}

// One name, after the expansions: the reason it is no read inside the project. `real_root`: the
// project's real folder, found once for all the names of a word (none where it cannot be found).
std::optional<std::string> judge_name(std::string_view name, std::string_view written, std::string_view project,
                                      const std::optional<fs::path>& real_root, std::string_view folder,
                                      ReadBudget& budget) {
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
  auto real = base::resolve_with_symlinks(path);
  if (!real_root || !real || !base::path_inside(*real, *real_root) || base::in_folders(*real, budget.key_folders()))
    return outside_text(written);
  for (const auto& form : {path.lexically_normal(), *real})
    if (auto pattern = denied_pattern(form)) return denied_text(written, *pattern);
  // Its name is the project's; under another it may be neither. A name a glob or braces made is
  // shown as the file it is, inside the project.
  const auto inside = path.lexically_normal().lexically_relative(root.lexically_normal());
  const bool made = !written.ends_with(name) && !inside.empty() && *inside.begin() != "..";
  note_other_names(*real, *real_root, made ? inside.generic_string() : std::string(written), budget);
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

// One --include or --exclude of grep, in the order given; an --exclude-from file's patterns are
// not read (none of them is taken to match).
struct NameFilter {
  bool include = false;
  std::optional<std::string> pattern;
};

// The folders a walking reader is told to walk and how it walks them.
struct Walk {
  Words operands;        // the words naming what it reads
  bool follows = false;  // follows links met inside the folders
  bool reads = false;    // reads the files' content
  bool hidden = true;    // reads entries whose names begin with "." (rg skips them unless told)
  // rg: a line of its ignore files that takes a name back in ("!.env") reads that hidden entry
  // after all; the hidden names such lines may take in count as read.
  bool ignore_files = false;
  std::vector<NameFilter> filters;  // which files met inside the folders it reads, by their names
  Words skipped_folders;            // grep's --exclude-dir patterns
};

bool plain_ascii(std::string_view text) {
  return std::ranges::none_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// grep's fnmatch takes "?" and "[...]" as one character of the user's locale, the guard's as one
// byte: with a name or pattern beyond ASCII they may match otherwise, and the entry counts as read.
bool matches_alike(std::string_view pattern, std::string_view name) {
  return pattern.find_first_of("?[") == std::string_view::npos || (plain_ascii(pattern) && plain_ascii(name));
}

// grep matches its filters against the names of the entries it meets, as fnmatch does without
// flags ("*" matches a leading "."): the last filter that matches decides; when none does, a file
// is read unless the first filter is an --include.
bool file_skipped(const Walk& walk, std::string_view name) {
  if (walk.filters.empty()) return false;
  if (std::ranges::any_of(walk.filters, [&](const NameFilter& f) { return f.pattern && !matches_alike(*f.pattern, name); }))
    return false;
  const std::string text(name);
  for (auto filter = walk.filters.rbegin(); filter != walk.filters.rend(); ++filter)
    if (filter->pattern && ::fnmatch(filter->pattern->c_str(), text.c_str(), 0) == 0) return !filter->include;
  return walk.filters.front().include;
}

bool folder_skipped(const Walk& walk, std::string_view name) {
  const std::string text(name);
  return std::ranges::any_of(walk.skipped_folders, [&](const std::string& pattern) {
    return matches_alike(pattern, text) && ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
  });
}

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

// A program's options as its parser reads them: the short letters that take a value and those
// that take none; the long names that take a value, one only after "=", or none; whether a long
// option may be given by a beginning no other name has (getopt) or only whole (clap, rg's).
struct OptionGrammar {
  std::string_view value_letters;
  std::string_view flag_letters;
  std::span<const std::string_view> value_names;
  std::span<const std::string_view> optional_names;
  std::span<const std::string_view> flag_names;
  bool abbreviations = true;
};

// One option met: its name ("-e", "--regexp"), its value, the word it is written in and whether
// the value is the next word.
struct MetOption {
  std::string name;
  std::optional<std::string> value;
  std::size_t word = 0;
  bool value_word = false;
};

struct ReadOptions {
  bool known = true;  // every option is in the table, written as the program takes it
  std::vector<MetOption> options;
  std::vector<std::size_t> operands;  // the other words, in order
  bool any(std::initializer_list<std::string_view> names) const {
    return std::ranges::any_of(options, [&](const MetOption& o) { return in_names(o.name, names); });
  }
};

// A long option's whole name, from its whole name or (getopt) a beginning only it has; empty
// when the program would refuse it.
std::string_view long_name(std::string_view written, const OptionGrammar& grammar) {
  std::string_view found;
  for (auto names : {grammar.value_names, grammar.optional_names, grammar.flag_names})
    for (std::string_view name : names) {
      if (name == written) return name;
      if (!grammar.abbreviations || !name.starts_with(written) || written.size() <= 2) continue;
      if (!found.empty()) return {};
      found = name;
    }
  return found;
}

// The words as the program's parser reads them, its options anywhere before "--" (GNU getopt
// and clap take them between the operands too).
ReadOptions read_options(const Words& words, const OptionGrammar& grammar) {
  ReadOptions read;
  const auto listed = [](std::span<const std::string_view> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
  };
  bool done = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (done || word == "-" || !word.starts_with('-')) {
      read.operands.push_back(i);
      continue;
    }
    if (word == "--") {
      done = true;
      continue;
    }
    if (word.starts_with("--")) {
      const auto equals = word.find('=');
      const std::string_view name = long_name(std::string_view(word).substr(0, equals), grammar);
      if (name.empty()) {
        read.known = false;
        continue;
      }
      MetOption option{std::string(name), std::nullopt, i, false};
      if (equals != std::string::npos) option.value = word.substr(equals + 1);
      if (listed(grammar.value_names, name) && !option.value) {
        if (i + 1 < words.size()) {
          option.value = words[++i];
          option.value_word = true;
        } else {
          read.known = false;
        }
      } else if (listed(grammar.flag_names, name) && option.value) {
        read.known = false;  // refused: the option takes no value
      }
      read.options.push_back(std::move(option));
      continue;
    }
    for (std::size_t k = 1; k < word.size(); ++k) {
      const char letter = word[k];
      std::string name = {'-', letter};
      if (grammar.value_letters.find(letter) != std::string_view::npos) {
        MetOption option{std::move(name), word.substr(k + 1), i, false};
        // clap takes "-e=x" as the value "x"
        if (!grammar.abbreviations && option.value->starts_with('=')) option.value->erase(0, 1);
        if (option.value->empty()) {
          if (i + 1 < words.size()) {
            option.value = words[++i];
            option.value_word = true;
          } else {
            read.known = false;
          }
        }
        read.options.push_back(std::move(option));
        break;
      }
      if (grammar.flag_letters.find(letter) == std::string_view::npos) read.known = false;
      else read.options.push_back({std::move(name), std::nullopt, i, false});
    }
  }
  return read;
}

// GNU grep 3.8's options.
constexpr std::string_view kGrepValueNames[] = {
    "--after-context", "--before-context", "--binary-files", "--context", "--devices", "--directories",
    "--exclude", "--exclude-dir", "--exclude-from", "--file", "--group-separator", "--include", "--label",
    "--max-count", "--regexp"};
constexpr std::string_view kGrepOptionalNames[] = {"--color", "--colour"};
constexpr std::string_view kGrepFlagNames[] = {
    "--basic-regexp", "--binary", "--byte-offset", "--count", "--dereference-recursive", "--extended-regexp",
    "--files-with-matches", "--files-without-match", "--fixed-regexp", "--fixed-strings", "--help", "--ignore-case",
    "--initial-tab", "--invert-match", "--line-buffered", "--line-number", "--line-regexp", "--no-filename",
    "--no-group-separator", "--no-ignore-case", "--no-messages", "--null", "--null-data", "--only-matching",
    "--perl-regexp", "--quiet", "--recursive", "--silent", "--text", "--unix-byte-offsets", "--version",
    "--with-filename", "--word-regexp"};
constexpr OptionGrammar kGrep{"ABCDXdefm", "0123456789EFGHILPRTUVZabchilnoqrsuvwxyz", kGrepValueNames,
                              kGrepOptionalNames, kGrepFlagNames, true};

// ripgrep 13's options (clap: whole names only).
constexpr std::string_view kRgValueNames[] = {
    "--after-context", "--before-context", "--color", "--colors", "--context", "--context-separator",
    "--dfa-size-limit", "--encoding", "--engine", "--field-context-separator", "--field-match-separator", "--file",
    "--glob", "--iglob", "--ignore-file", "--max-columns", "--max-count", "--max-depth", "--max-filesize",
    "--path-separator", "--pre", "--pre-glob", "--regex-size-limit", "--regexp", "--replace", "--sort", "--sortr",
    "--threads", "--type", "--type-add", "--type-clear", "--type-not"};
constexpr std::string_view kRgFlagNames[] = {
    "--auto-hybrid-regex", "--binary", "--block-buffered", "--byte-offset", "--case-sensitive", "--column",
    "--count", "--count-matches", "--crlf", "--debug", "--files", "--files-with-matches", "--files-without-match",
    "--fixed-strings", "--follow", "--glob-case-insensitive", "--heading", "--help", "--hidden", "--ignore-case",
    "--ignore-file-case-insensitive", "--include-zero", "--invert-match", "--json", "--line-buffered",
    "--line-number", "--line-regexp", "--max-columns-preview", "--mmap", "--multiline", "--multiline-dotall",
    "--no-auto-hybrid-regex", "--no-binary", "--no-block-buffered", "--no-column", "--no-config",
    "--no-context-separator", "--no-crlf", "--no-encoding", "--no-filename", "--no-fixed-strings", "--no-follow",
    "--no-glob-case-insensitive", "--no-heading", "--no-hidden", "--no-ignore", "--no-ignore-dot",
    "--no-ignore-exclude", "--no-ignore-file-case-insensitive", "--no-ignore-files", "--no-ignore-global",
    "--no-ignore-messages", "--no-ignore-parent", "--no-ignore-vcs", "--no-json", "--no-line-buffered",
    "--no-line-number", "--no-max-columns-preview", "--no-messages", "--no-mmap", "--no-multiline",
    "--no-multiline-dotall", "--no-one-file-system", "--no-pcre2", "--no-pcre2-unicode", "--no-pre",
    "--no-require-git", "--no-search-zip", "--no-sort-files", "--no-stats", "--no-text", "--no-trim",
    "--no-unicode", "--null", "--null-data", "--one-file-system", "--only-matching", "--passthru", "--pcre2",
    "--pcre2-unicode", "--pcre2-version", "--pretty", "--quiet", "--search-zip", "--smart-case", "--sort-files",
    "--stats", "--text", "--trim", "--type-list", "--unicode", "--unrestricted", "--version", "--vimgrep",
    "--with-filename", "--word-regexp"};
constexpr OptionGrammar kRg{"ABCEefgjMmrtT", "abchilnopqsuvwxzFHILNPSUV0.", kRgValueNames, {}, kRgFlagNames, false};

bool is_grep(std::string_view program) {
  return program == "grep" || program == "egrep" || program == "fgrep" || program == "rgrep";
}

// A variable in the program's environment, from the words in front or the guard's own.
bool environment_has(const ProgramRun& run, std::string_view name) {
  if (std::ranges::any_of(run.prefix, [&](const std::string& w) { return w.find(name) != std::string::npos; }))
    return true;
  return std::getenv(std::string(name).c_str()) != nullptr;
}

// With POSIXLY_CORRECT the GNU programs take no option after the first operand; with a ripgrep
// configuration file, words of its own come first.
bool reads_other_options(const ProgramRun& run) {
  if (run.program == "rg")
    return environment_has(run, "RIPGREP_CONFIG_PATH") &&
           std::ranges::none_of(run.words, [](const std::string& w) { return w == "--no-config"; });
  return environment_has(run, "POSIXLY_CORRECT");
}

// The search pattern's word of grep and rg: the first operand, unless the patterns are given by
// options (or rg lists files).
std::optional<std::size_t> pattern_operand(const ProgramRun& run, const ReadOptions& read) {
  const bool given = run.program == "rg"
                         ? read.any({"-e", "--regexp", "-f", "--file", "--files", "--type-list", "--pcre2-version",
                                     "-h", "--help", "-V", "--version"})
                         : read.any({"-e", "--regexp", "-f", "--file"});
  if (given || read.operands.empty()) return std::nullopt;
  return read.operands.front();
}

std::optional<Walk> walk_of(const ProgramRun& run) {
  Walk walk;
  Options options;
  if (is_grep(run.program)) {
    const ReadOptions read = read_options(run.words, kGrep);
    // grep takes any beginning of an action's name too ("-d rec").
    const auto recurses = [](const MetOption& o) {
      if (!in_names(o.name, {"-d", "--directories"}) || !o.value || o.value->empty()) return false;
      return std::string_view("recurse").starts_with(*o.value);
    };
    const bool recursive = run.program == "rgrep" ||
                           read.any({"-r", "-R", "--recursive", "--dereference-recursive"}) ||
                           std::ranges::any_of(read.options, recurses);
    if (!recursive) return std::nullopt;
    walk.follows = read.any({"-R", "--dereference-recursive"});
    walk.reads = true;
    const auto pattern = pattern_operand(run, read);
    for (std::size_t at : read.operands)
      if (at != pattern) walk.operands.push_back(run.words[at]);
    // The filters as grep takes them, unless the words may not be what grep is given.
    if (read.known && !reads_other_options(run) && !named_files(run).empty()) {
      for (const auto& option : read.options) {
        if (option.name == "--include" || option.name == "--exclude") walk.filters.push_back({option.name == "--include", option.value});
        if (option.name == "--exclude-from") walk.filters.push_back({false, std::nullopt});
        if (option.name == "--exclude-dir" && option.value) {
          std::string folder = *option.value;
          while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
          walk.skipped_folders.push_back(std::move(folder));
        }
      }
    }
    if (walk.operands.empty()) walk.operands.push_back(".");
    return walk;
  }
  if (run.program == "rg") {
    const ReadOptions read = read_options(run.words, kRg);
    if (read.any({"--type-list", "--pcre2-version", "-h", "--help", "-V", "--version"})) return std::nullopt;
    // The last of an option and its negation holds.
    const auto last = [&](std::initializer_list<std::string_view> on, std::initializer_list<std::string_view> off) {
      bool set = false;
      for (const auto& option : read.options) {
        if (in_names(option.name, on)) set = true;
        if (in_names(option.name, off)) set = false;
      }
      return set;
    };
    const bool other_options = reads_other_options(run) || !read.known;
    walk.follows = other_options || last({"-L", "--follow"}, {"--no-follow"});
    walk.reads = !read.any({"--files"});
    // Globs and types may take in a hidden file by its name; the ignore files are not read, so
    // everything they would leave out counts as read.
    const auto unrestricted = std::ranges::count_if(read.options, [](const MetOption& o) {
      return o.name == "-u" || o.name == "--unrestricted";
    });
    walk.hidden = other_options || unrestricted >= 2 || last({"-.", "--hidden"}, {"--no-hidden"}) ||
                  read.any({"-g", "--glob", "--iglob", "-t", "--type", "--type-add", "--pre-glob"});
    walk.ignore_files = true;
    // An ignore file of the command's own is not read here.
    if (read.any({"--ignore-file"})) walk.hidden = true;
    const auto pattern = pattern_operand(run, read);
    for (std::size_t at : read.operands)
      if (at != pattern) walk.operands.push_back(run.words[at]);
    if (walk.operands.empty()) walk.operands.push_back(".");
    return walk;
  }
  if (run.program == "find") {
    // The program -exec (-execdir, -ok, -okdir) runs opens every entry find hands it as "{}",
    // links followed and folders walked as that program may; with "-type f" (and nothing else in
    // front of the command but one -name and the depth limits) only files, of that name.
    std::size_t at = 1;
    bool follows = false;
    for (; at < run.words.size(); ++at) {
      const std::string& word = run.words[at];
      if (word == "-D") ++at;
      else if (word == "-L") follows = true;
      else if (word != "-H" && word != "-P" && !word.starts_with("-O")) break;
    }
    for (; at < run.words.size() && !run.words[at].empty() &&
           std::string_view("-()!,").find(run.words[at].front()) == std::string_view::npos;
         ++at)
      walk.operands.push_back(run.words[at]);
    std::optional<std::string> name;
    bool files_only = false;
    bool plain = true;  // only those tests stand in front of the command
    bool hands_names = false;
    for (std::size_t i = at; i < run.words.size() && !hands_names; ++i) {
      const std::string& word = run.words[i];
      if (word == "-exec" || word == "-execdir" || word == "-ok" || word == "-okdir") {
        for (std::size_t k = i + 1; k < run.words.size() && run.words[k] != ";" && run.words[k] != "+"; ++k)
          if (run.words[k].find("{}") != std::string::npos) hands_names = true;
        plain = plain && hands_names;
      } else if (word == "-name" && i + 1 < run.words.size() && !name) {
        name = run.words[++i];
        // A glob the shell may expand first is not the pattern find is given.
        if (i < run.marks.size() && (run.marks[i].expands || run.marks[i].unreadable)) plain = false;
      } else if (word == "-type" && i + 1 < run.words.size()) {
        files_only = run.words[++i] == "f";
      } else if (word == "-follow") {
        follows = true;
      } else if ((word == "-maxdepth" || word == "-mindepth") && i + 1 < run.words.size()) {
        ++i;
      } else {
        plain = false;
      }
    }
    if (!hands_names) return std::nullopt;
    // Files only: find hands no link unless it follows them itself.
    walk.follows = follows || !plain || !files_only;
    walk.reads = true;
    if (plain && files_only && name) walk.filters.push_back({true, name});
    if (walk.operands.empty()) walk.operands.push_back(".");
    return walk;
  }
  if (run.program == "ls") {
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

// The start of a file no larger than `most` bytes; nothing when it cannot be read as a file (a
// folder, none at all), "*" standing for anything when it is no regular file or larger.
std::optional<std::string> file_start(const fs::path& file, std::size_t most) {
  // Opened without waiting: a named pipe would hold the guard.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  std::optional<std::string> text;
  if (known && S_ISDIR(status.st_mode)) {
    text.reset();
  } else if (!known || !S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) > most) {
    text = "*";
  } else {
    text.emplace(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < text->size()) {
      const auto n = ::read(fd, text->data() + got, text->size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text->resize(got);
  }
  ::close(fd);
  return text;
}

constexpr std::size_t kMostIgnoreBytes = 1 << 20;

// The names rg's ignore files may take back in ("!.env", "!*.pem"): each line beginning with "!"
// (blanks before it counted too) by the last part of its pattern; `any` where that part is not
// read here as rg reads it (braces, "**", a character past ASCII) or a file is not read whole.
struct Whitelist {
  bool any = false;
  std::vector<std::string> names;
  bool takes_in(std::string_view name) const {
    if (any) return true;
    const std::string text(name);
    return std::ranges::any_of(names, [&](const std::string& pattern) {
      return ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
    });
  }
  bool empty() const { return !any && names.empty(); }
};

void add_whitelist(const fs::path& file, Whitelist& into) {
  const auto text = file_start(file, kMostIgnoreBytes);
  if (!text) return;
  if (*text == "*") {
    into.any = true;
    return;
  }
  for (std::size_t at = 0; at < text->size();) {
    const auto end = std::min(text->find('\n', at), text->size());
    std::string_view line = std::string_view(*text).substr(at, end - at);
    at = end + 1;
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != '!') continue;
    std::string_view pattern = line.substr(first + 1);
    while (!pattern.empty() && (pattern.back() == '\r' || pattern.back() == ' ' || pattern.back() == '\t' ||
                                pattern.back() == '/'))
      pattern.remove_suffix(1);
    if (const auto slash = pattern.rfind('/'); slash != std::string_view::npos) pattern.remove_prefix(slash + 1);
    if (pattern.empty() || pattern.find_first_of("{\\") != std::string_view::npos ||
        pattern.find("**") != std::string_view::npos || !plain_ascii(pattern))
      into.any = true;
    else
      into.names.emplace_back(pattern);
  }
}

// A folder's ignore files as rg reads them: .gitignore, .ignore, .rgignore, and the exclude file
// of a repository whose ".git" is here (a ".git" file leads to its folder and the common one).
void add_folder_whitelists(const fs::path& folder, Whitelist& into) {
  for (const char* name : {".gitignore", ".ignore", ".rgignore"}) add_whitelist(folder / name, into);
  const fs::path git = folder / ".git";
  struct stat status {};
  if (::stat(git.c_str(), &status) != 0) return;
  if (S_ISDIR(status.st_mode)) {
    add_whitelist(git / "info" / "exclude", into);
    return;
  }
  const auto text = file_start(git, 4096);
  if (!text || !text->starts_with("gitdir: ")) {
    into.any = true;
    return;
  }
  std::string named = text->substr(8);
  while (!named.empty() && (named.back() == '\n' || named.back() == '\r')) named.pop_back();
  fs::path gitdir(named);
  if (gitdir.is_relative()) gitdir = folder / gitdir;
  add_whitelist(gitdir / "info" / "exclude", into);
  auto common = file_start(gitdir / "commondir", 4096);
  if (!common) return;
  if (*common == "*") {
    into.any = true;
    return;
  }
  while (!common->empty() && (common->back() == '\n' || common->back() == '\r')) common->pop_back();
  fs::path common_dir(*common);
  if (common_dir.is_relative()) common_dir = gitdir / common_dir;
  add_whitelist(common_dir / "info" / "exclude", into);
}

// rg's global ignore file: core.excludesFile of ~/.gitconfig or of git's XDG configuration (a
// setting this reading does not follow, so that any hidden name may be taken in), else git's
// default ignore file in the XDG folder.
void add_global_whitelist(Whitelist& into) {
  const auto home = home_folder();
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const fs::path config = xdg && *xdg ? fs::path(xdg) : home ? fs::path(*home) / ".config" : fs::path();
  std::vector<fs::path> settings;
  if (home) settings.push_back(fs::path(*home) / ".gitconfig");
  if (!config.empty()) settings.push_back(config / "git" / "config");
  for (const auto& file : settings) {
    const auto text = file_start(file, kMostIgnoreBytes);
    if (!text) continue;
    std::string lowered = *text;
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (*text == "*" || lowered.find("excludesfile") != std::string::npos) {
      into.any = true;
      return;
    }
  }
  if (!config.empty()) add_whitelist(config / "git" / "ignore", into);
}

// What rg's ignore files above `folder` (rg reads those of every parent) and the global one may
// take back in below it.
void add_parents_whitelists(const fs::path& folder, Whitelist& into) {
  for (fs::path at = folder.parent_path(); !at.empty(); at = at.parent_path()) {
    add_folder_whitelists(at, into);
    if (at == at.root_path()) break;
  }
}

// An entry's kind from its folder's listing, asked of the system only when the listing does not
// say; `status` holds what the system said then (its st_mode zero otherwise).
unsigned char entry_kind(int folder, const struct dirent& entry, struct stat& status) {
  status.st_mode = 0;
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  if (::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    status.st_mode = 0;
    return DT_UNKNOWN;
  }
  if (S_ISDIR(status.st_mode)) return DT_DIR;
  if (S_ISLNK(status.st_mode)) return DT_LNK;
  return DT_REG;
}

// Walks `start` (a real folder inside `root`) as the program would, each entry's kind read once.
std::optional<std::string> walk_folder(const fs::path& start, const fs::path& root, const Walk& walk,
                                       std::string_view written, ReadBudget& budget, const Whitelist& above = {}) {
  // Each folder with the hidden names rg's ignore files take back in there.
  using Taken = std::shared_ptr<const Whitelist>;
  std::deque<std::pair<fs::path, Taken>> folders{{start, std::make_shared<const Whitelist>(above)}};
  std::set<std::pair<dev_t, ino_t>> seen;  // folders reached through links, which may loop
  const auto shown = [&](const fs::path& path) { return path.lexically_relative(root).generic_string(); };
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.front().first);
    Taken taken = std::move(folders.front().second);
    folders.pop_front();
    if (!walk.hidden && walk.ignore_files) {
      Whitelist here = *taken;
      add_folder_whitelists(folder, here);
      if (here.any != taken->any || here.names.size() != taken->names.size())
        taken = std::make_shared<const Whitelist>(std::move(here));
    }
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) continue;  // unreadable folders are skipped, as the programs skip them
    std::optional<std::string> reason;
    while (struct dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (!budget.take_entry()) {
        reason = past_entries_text(written);
        break;
      }
      if (!walk.hidden && name.starts_with('.') && !taken->takes_in(name)) continue;
      const fs::path path = folder / std::string(name);
      struct stat status {};
      const unsigned char kind = entry_kind(::dirfd(listing), *entry, status);
      if (kind == DT_DIR) {
        if (!folder_skipped(walk, name)) folders.emplace_back(path, taken);
        continue;
      }
      fs::path read = path;  // the file the program reads there
      if (kind == DT_LNK) {
        if (!walk.follows) continue;
        // Followed, a link is taken by its own name, as the folder or file it leads to.
        struct stat led {};
        const bool to_folder = ::stat(path.c_str(), &led) == 0 && S_ISDIR(led.st_mode);
        if (to_folder ? folder_skipped(walk, name) : file_skipped(walk, name)) continue;
        auto target = base::resolve_with_symlinks(path);
        if (!target || !base::path_inside(*target, root) || base::in_folders(*target, budget.key_folders())) {
          reason = outside_text(shown(path));
          break;
        }
        if (auto pattern = denied_pattern(*target)) {
          reason = denied_text(shown(path), *pattern);
          break;
        }
        if (::stat(target->c_str(), &status) != 0) status.st_mode = 0;
        if (S_ISDIR(status.st_mode)) {
          if (seen.insert({status.st_dev, status.st_ino}).second) folders.emplace_back(*target, taken);
          continue;
        }
        read = *target;
      }
      if (kind != DT_LNK && file_skipped(walk, name)) continue;
      if (walk.reads) {
        if (auto pattern = denied_pattern(path)) {
          reason = denied_text(shown(path), *pattern);
          break;
        }
        // A file of the project by its name; under another name it may be neither. Its count of
        // names comes from one look on the open folder (the one that told its kind, where the
        // listing did not), or for a followed link from the look at where it leads.
        if (!S_ISREG(status.st_mode) && kind != DT_LNK &&
            ::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
          continue;
        if (S_ISREG(status.st_mode) && status.st_nlink > 1) note_other_names(read, status, root, shown(path), budget);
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
  // A word handed over as written names what it spells, "$" and all; a leading "~" is still read
  // as the home folder, which programs such as ssh make of it themselves.
  const std::string spelled = marks.literal ? std::string(written) : home_spelled(written);
  return name_outside(value_of(spelled), written, marks, project, budget, folder);
}

std::optional<std::string> name_outside(std::string_view value_in, std::string_view written, const WordMarks& marks,
                                        std::string_view project, ReadBudget& budget, std::string_view folder_in) {
  if (value_in.empty()) return std::nullopt;
  if (!marks.literal && holds_expansion(value_in)) return unreadable_text(written);
  const NameFrom there = from_folder_there(folder_in, value_in);
  const std::string_view value = there.name;
  const std::string_view folder = there.folder;
  const std::string_view from = folder.empty() ? project : folder;
  std::optional<Words> names;
  if (marks.expands) {
    names = expand_word(value, from, budget);
  } else if (budget.take_names(1)) {
    names = Words{std::string(value)};
  }
  if (!names) return budget.entries_spent ? past_entries_text(written) : unreadable_text(written);
  std::optional<fs::path> real_root;
  if (!project.empty())
    if (auto real = base::resolve_with_symlinks(fs::path(project))) real_root = std::move(*real);
  for (const auto& name : *names)
    // The empty file every program may read.
    if (!name.empty() && name != "/dev/null")
      if (auto reason = judge_name(name, written, project, real_root, folder, budget)) return reason;
  return std::nullopt;
}

namespace {

// A word the shell may turn into words of another kind: one that expands (a glob, braces) where
// the program reads text or an option, or may expand to an option ("*", "{-e,x}").
bool may_become_other_words(const std::string& word, const WordMarks& marks, bool operand) {
  if (marks.unreadable) return true;
  if (!marks.expands) return false;
  return !operand || word.empty() || std::string_view("-*?[{\\").find(word.front()) != std::string_view::npos;
}

// awk's program opens files or runs commands of its own through these: getline, system, the
// file list (ARGV), gawk's @include and @load, and print's redirections.
bool awk_program_names_files(std::string_view program) {
  for (std::string_view feature : {"getline", "system", "ARGV", "ARGC", "@"})
    if (program.find(feature) != std::string_view::npos) return true;
  const auto print = program.find("print");
  return print != std::string_view::npos && program.find_first_of(">|", print) != std::string_view::npos;
}

using Named = std::vector<std::optional<std::string>>;

// grep's and rg's words: their patterns and the values that are no files as text.
Named search_files(const ProgramRun& run, const OptionGrammar& grammar,
                   std::initializer_list<std::string_view> file_options) {
  const ReadOptions read = read_options(run.words, grammar);
  if (!read.known || reads_other_options(run)) return {};
  Named named(run.words.size());
  for (std::size_t at : read.operands) named[at] = run.words[at];
  if (const auto pattern = pattern_operand(run, read)) named[*pattern].reset();
  for (const auto& option : read.options) {
    if (!in_names(option.name, file_options) || !option.value) continue;
    if (option.value_word) named[option.word + 1] = *option.value;
    else named[option.word] = *option.value;
  }
  return named;
}

// What word_outside judges of a word the grammar leaves as it is.
std::string as_written(const std::string& word) { return std::string(value_of(home_spelled(word))); }

// git grep's pattern (its first word after the options, which come first, unless -e or -f give
// the patterns) and the values of the log and diff family's options that take a pattern or a
// text (--grep, --author, -S, -G, ...); every other word as word_outside reads it. Empty for an
// option of git grep this reading does not know.
Named git_files(const ProgramRun& run) {
  const GitLine line = read_git_line(run.words);
  Named named(run.words.size());
  for (std::size_t i = 1; i < run.words.size(); ++i) named[i] = as_written(run.words[i]);
  const std::size_t first = run.words.size() - line.args.size();
  if (line.sub == "grep") {
    const auto takes_value = grep_value_options();
    static constexpr std::string_view kFlags[] = {
        "--cached", "--untracked", "--no-index", "--exclude-standard", "--no-exclude-standard", "--recurse-submodules",
        "--no-recurse-submodules", "--text", "--textconv", "--no-textconv", "--ignore-case", "--word-regexp",
        "--invert-match", "--full-name", "--extended-regexp", "--basic-regexp", "--perl-regexp", "--fixed-strings",
        "--line-number", "--column", "--files-with-matches", "--name-only", "--files-without-match", "--count",
        "--null", "--only-matching", "--break", "--heading", "--show-function", "--function-context", "--quiet",
        "--all-match", "--and", "--or", "--not", "--color", "--no-color"};
    constexpr std::string_view kLetters = "aiIwvhHEGPFnlLczopWq0123456789";
    bool given = false;
    std::size_t i = first;
    for (; i < run.words.size(); ++i) {
      const std::string& word = run.words[i];
      if (word == "--" || word.size() < 2 || word.front() != '-') break;
      const std::string name = word.substr(0, word.find('='));
      if (word.starts_with("--")) {
        if (command_words::listed(takes_value, name)) {
          given = given || name == "--file";
          const bool file = name == "--file";
          if (name != word) {
            named[i] = file ? std::optional<std::string>(word.substr(name.size() + 1)) : std::nullopt;
          } else {
            named[i].reset();
            if (++i < run.words.size() && !file) named[i].reset();
          }
          continue;
        }
        if (std::ranges::find(kFlags, name) == std::end(kFlags) && !name.starts_with("--color")) return {};
        named[i].reset();
        continue;
      }
      named[i].reset();
      for (std::size_t k = 1; k < word.size(); ++k) {
        const std::string letter = {'-', word[k]};
        if (command_words::listed(takes_value, letter)) {
          given = given || letter == "-e" || letter == "-f";
          const bool file = letter == "-f";
          if (k + 1 < word.size()) {
            if (file) named[i] = word.substr(k + 1);
          } else if (++i < run.words.size() && !file) {
            named[i].reset();
          }
          break;
        }
        if (kLetters.find(word[k]) == std::string_view::npos) return {};
      }
    }
    if (!given && i < run.words.size() && run.words[i] != "--") named[i].reset();
    return named;
  }
  static constexpr std::string_view kFamily[] = {"log", "show", "whatchanged", "reflog", "diff", "diff-tree",
                                                 "diff-index", "diff-files", "format-patch"};
  if (std::ranges::find(kFamily, line.sub) == std::end(kFamily)) return named;
  static constexpr std::string_view kTexts[] = {"--grep", "--author", "--committer", "-S", "-G", "--grep-reflog",
                                                "-I", "--ignore-matching-lines", "--word-diff-regex"};
  for (std::size_t i = first; i < run.words.size(); ++i) {
    const std::string& word = run.words[i];
    if (word == "--") break;
    if (word.size() < 2 || word.front() != '-') continue;
    const GitOption option = log_option(word);
    const std::string name = word.starts_with("--") ? word.substr(0, word.find('=')) : word.substr(0, 2);
    const bool text = std::ranges::find(kTexts, name) != std::end(kTexts);
    if (option.takes_value && i + 1 < run.words.size()) {
      if (text) named[i + 1].reset();
      ++i;
    } else if (text) {
      named[i].reset();
    }
  }
  return named;
}

}  // namespace

OptionNames search_option_names(std::string_view program) {
  const OptionGrammar& grammar = program == "rg" ? kRg : kGrep;
  OptionNames names;
  for (char letter : grammar.value_letters) names.values.push_back({'-', letter});
  for (char letter : grammar.flag_letters) names.flags.push_back({'-', letter});
  for (auto name : grammar.value_names) names.values.emplace_back(name);
  for (auto name : grammar.flag_names) names.flags.emplace_back(name);
  for (auto name : grammar.optional_names) names.flags.emplace_back(name);
  return names;
}

std::vector<std::optional<std::string>> named_files(const ProgramRun& run) {
  Named named;
  if (is_grep(run.program)) {
    named = search_files(run, kGrep, {"-f", "--file", "--exclude-from"});
  } else if (run.program == "rg") {
    named = search_files(run, kRg, {"-f", "--file", "--ignore-file", "--pre"});
  } else if (run.program == "sed") {
    if (reads_other_options(run)) return {};
    const SedCommands sed = sed_commands(run.words);
    if (!sed.unreadable.empty()) return {};
    named.resize(run.words.size());
    for (std::size_t i = 1; i < run.words.size(); ++i) named[i] = run.words[i];
    for (std::size_t at : sed.script_words) named[at].reset();
  } else if (run.program == "git") {
    named = git_files(run);
  } else if (run.program == "awk" || run.program == "gawk" || run.program == "mawk" || run.program == "nawk") {
    // Its options come before the program: -F and -v take text, -f the program's file.
    named.resize(run.words.size());
    std::size_t at = 1;
    bool program_file = false;
    for (; at < run.words.size() && run.words[at].size() > 1 && run.words[at].front() == '-'; ++at) {
      const std::string& word = run.words[at];
      if (word == "--") {
        ++at;
        break;
      }
      const char letter = word[1];
      if (letter != 'F' && letter != 'v' && letter != 'f') return {};
      const bool own_word = word.size() == 2;
      if (own_word && at + 1 >= run.words.size()) return {};
      if (letter == 'f') {
        program_file = true;
        named[own_word ? at + 1 : at] = own_word ? run.words[at + 1] : word.substr(2);
      }
      if (own_word) ++at;
    }
    for (std::size_t i = at; i < run.words.size(); ++i) named[i] = run.words[i];
    if (!program_file && at < run.words.size() && !awk_program_names_files(run.words[at])) named[at].reset();
  }
  if (named.size() != run.words.size()) return {};
  for (std::size_t i = 1; i < run.words.size(); ++i) {
    const WordMarks marks = i < run.marks.size() ? run.marks[i] : WordMarks{false, true};
    const bool operand = named[i].has_value() && *named[i] == run.words[i];
    if (may_become_other_words(run.words[i], marks, operand)) return {};
  }
  return named;
}

std::optional<std::string> awk_program_outside(const ProgramRun& run) {
  if (run.program != "awk" && run.program != "gawk" && run.program != "mawk" && run.program != "nawk") return std::nullopt;
  for (std::size_t i = 1; i < run.words.size(); ++i)
    if (awk_program_names_files(run.words[i])) return unreadable_text(run.words[i]);
  return std::nullopt;
}

std::optional<std::string> walk_outside(const ProgramRun& run, std::string_view project, ReadBudget& budget,
                                        std::string_view folder) {
  if (project.empty()) return std::nullopt;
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
    const NameFrom there = from_folder_there(folder, literal ? operand : home_spelled(operand));
    const std::string_view from = there.folder.empty() ? project : std::string_view(there.folder);
    auto names = literal ? std::optional<Words>(Words{}) : expand_word(there.name, from, again);
    budget.entries = again.entries;
    if (!names) return again.entries_spent ? past_entries_text(operand) : unreadable_text(operand);
    // A quoted glob reaches the program as written: the folder of that very name is walked too.
    if (std::ranges::find(*names, there.name) == names->end()) names->push_back(there.name);
    for (const auto& name : *names) {
      if (name.empty() || name.front() == '~') continue;  // judged as a word
      fs::path path(name);
      if (path.is_relative()) path = fs::path(from) / path;
      auto real = base::resolve_with_symlinks(path);
      std::error_code error;
      if (!real || !base::path_inside(*real, *root) || !fs::is_directory(*real, error)) continue;
      if (!walked.insert(*real).second) continue;
      Whitelist above;
      if (!walk->hidden && walk->ignore_files) {
        add_global_whitelist(above);
        add_parents_whitelists(path.lexically_normal(), above);
        add_parents_whitelists(*real, above);
      }
      if (auto reason = walk_folder(*real, *root, *walk, operand, budget, above)) return reason;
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
