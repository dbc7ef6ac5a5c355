#include "commands/permissions/git_forms.h"
#include "commands/permissions/command_words.h"

#include <algorithm>

namespace kestrune::commands::permissions {
namespace {

// git 2.39's log, show and diff options that take the next word as their value.
constexpr std::string_view kValueOptions[] = {
    "-n",           "--max-count",          "--skip",          "--since",          "--after",
    "--until",      "--before",             "--min-age",       "--max-age",        "--author",
    "--committer",  "--grep",               "--encoding",      "-S",               "-G",
    "-O",           "-L",                   "--find-object",   "--anchored",       "-l",
    "--src-prefix", "--dst-prefix",         "--line-prefix",   "--word-diff-regex", "--diff-filter",
    "--ws-error-highlight", "--inter-hunk-context", "--output", "--decorate-refs", "--decorate-refs-exclude",
    "--exclude",    "-I",                   "--ignore-matching-lines", "--rotate-to", "--skip-to",
    "--color-moved-ws", "--since-as-filter", "--stat-width", "--stat-name-width", "--stat-graph-width",
    "--stat-count", "--output-indicator-new", "--output-indicator-old", "--output-indicator-context", "--date",
    "--glob",       "--diff-merges",        "--diff-algorithm", "--grep-reflog",   "--exclude-hidden",
};

// And those that take none (a value of their own comes after "=" or glued).
constexpr std::string_view kFlagOptions[] = {
    "-p", "-u", "--patch", "--patch-with-stat", "--patch-with-raw", "--cc", "-c", "-m", "--remerge-diff",
    "--word-diff", "--color-words", "--binary", "-W", "--function-context", "--ext-diff", "--textconv",
    "--no-textconv", "--no-ext-diff", "-s", "--no-patch", "--stat", "--shortstat", "--numstat", "--name-only",
    "--name-status", "--summary", "--dirstat", "--compact-summary", "--raw", "--check", "--exit-code", "--quiet",
    "--oneline", "--graph", "--decorate", "--no-decorate", "--abbrev-commit", "--no-abbrev-commit", "--abbrev",
    "--no-abbrev", "--reverse", "--first-parent", "--no-merges", "--merges", "--topo-order", "--date-order",
    "--author-date-order", "--full-history", "--dense", "--sparse", "--simplify-merges", "--simplify-by-decoration",
    "--show-pulls", "--ancestry-path", "--boundary", "--left-right", "--left-only", "--right-only", "--cherry-pick",
    "--cherry-mark", "--cherry", "--no-walk", "--do-walk", "--source", "--use-mailmap", "--mailmap", "--log-size",
    "--show-signature", "--parents", "--children", "--pretty", "--relative-date", "--color", "--no-color",
    "--no-renames", "-M", "--find-renames", "-B", "--break-rewrites", "-C", "--find-copies", "--find-copies-harder",
    "-R", "--relative", "--no-relative", "-w", "-b", "--ignore-all-space", "--ignore-space-change",
    "--ignore-space-at-eol", "--ignore-blank-lines", "--ignore-cr-at-eol", "--minimal", "--patience", "--histogram",
    "--indent-heuristic", "--no-indent-heuristic", "--text", "-a", "--no-prefix", "--full-index", "--root",
    "--no-notes", "--notes", "--show-notes", "--show-linear-break", "-i", "--regexp-ignore-case", "-E", "-F", "-P",
    "--all-match", "--invert-grep", "--pickaxe-all", "--pickaxe-regex", "-z", "--follow", "--full-diff", "--all",
    "--branches", "--tags", "--remotes", "--reflog", "-g", "--walk-reflogs", "--not", "--alternate-refs", "--bisect",
    "--single-worktree", "--indexed-objects", "--stdin", "--irreversible-delete", "-D", "--ita-invisible-in-index",
    "--ita-visible-in-index", "-t", "--no-diff-merges", "--in-commit-order", "--combined-all-paths", "--unified",
    "--expand-tabs", "--no-expand-tabs", "--color-moved", "--no-color-moved", "--ignore-submodules", "--submodule"};

// What the diff command adds to the family's options.
constexpr std::string_view kDiffFlags[] = {"--cached", "--staged", "--merge-base", "--no-index"};

// The options that shape how changes are printed and not which: patches and their formats,
// commit formats, colours, textconv and external diff programs, signatures, the merge forms (the
// guard lists a merge against each parent instead), and --relative (the guard lists full names).
constexpr std::string_view kOutputOnly[] = {
    "-p", "-u", "--patch", "--patch-with-stat", "--patch-with-raw", "--cc", "-c", "-m", "--remerge-diff",
    "--diff-merges", "--no-diff-merges", "--combined-all-paths", "--word-diff", "--color-words", "--binary", "-W",
    "--function-context", "--ext-diff", "--textconv", "--no-textconv", "--no-ext-diff", "-s", "--no-patch", "--stat",
    "--shortstat", "--numstat", "--name-only", "--name-status", "--summary", "--dirstat", "--compact-summary", "--raw",
    "--check", "--exit-code", "--quiet", "--oneline", "--graph", "--decorate", "--no-decorate", "--abbrev-commit",
    "--no-abbrev-commit", "--abbrev", "--no-abbrev", "--source", "--use-mailmap", "--mailmap", "--log-size",
    "--show-signature", "--parents", "--children", "--pretty", "--relative-date", "--date", "--color", "--no-color",
    "--relative", "--no-relative", "-w", "-b", "--ignore-all-space", "--ignore-space-change", "--ignore-space-at-eol",
    "--ignore-blank-lines", "--ignore-cr-at-eol", "--minimal", "--patience", "--histogram", "--diff-algorithm",
    "--anchored", "--indent-heuristic", "--no-indent-heuristic", "--text", "-a", "--no-prefix", "--full-index",
    "--src-prefix", "--dst-prefix", "--line-prefix", "--no-notes", "--notes", "--show-notes", "--show-linear-break",
    "-z", "-U", "--unified", "--expand-tabs", "--no-expand-tabs", "--color-moved", "--no-color-moved",
    "--color-moved-ws", "--word-diff-regex", "--ws-error-highlight", "--inter-hunk-context", "--output",
    "--decorate-refs", "--decorate-refs-exclude", "-I", "--ignore-matching-lines", "-O", "-L", "-R",
    "--irreversible-delete", "-D", "--submodule", "--encoding", "--format"};

// The option's name: a long option up to its "=", a short one's dash and letter ("-n5" is -n).
std::string_view option_name(std::string_view word) {
  if (word.starts_with("--")) return word.substr(0, word.find('='));
  if (word.size() > 2 && !(word[1] >= '0' && word[1] <= '9')) return word.substr(0, 2);
  return word;
}

}  // namespace

GitLine read_git_line(const std::vector<std::string>& words) {
  GitLine line;
  std::size_t i = 1;
  for (; i < words.size() && words[i].starts_with('-'); ++i) {
    const std::string& word = words[i];
    const bool has_next = i + 1 < words.size();
    if (word == "-C") {
      if (has_next) line.folders.push_back(words[++i]);
    } else if ((word == "--git-dir" || word == "--work-tree" || word == "--namespace") && has_next) {
      line.globals.push_back(word + "=" + words[++i]);
    } else if (word.starts_with("--git-dir=") || word.starts_with("--work-tree=") || word.starts_with("--namespace=") ||
               word == "--bare" || word == "--no-replace-objects") {
      line.globals.push_back(word);
    } else if (word == "--literal-pathspecs" || word == "--glob-pathspecs" || word == "--noglob-pathspecs" ||
               word == "--icase-pathspecs") {
      line.pathspec_globals.push_back(word);
    } else if ((word == "-c" || word == "--config-env") && has_next) {
      // git may run named programs through these, so the command is high risk; they are kept
      // only for the guard's reading of the settings.
      line.settings.push_back(word);
      line.settings.push_back(words[++i]);
    } else if (word.starts_with("--config-env=")) {
      line.settings.push_back(word);
    } else if (word.starts_with("--exec-path=")) {
      line.exec_paths.push_back(word.substr(12));
    } else if ((word == "--super-prefix" || word == "--exec-path") && has_next) {
      ++i;
    }
  }
  if (i < words.size()) {
    line.sub = words[i];
    line.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  }
  return line;
}

GitOption log_option(std::string_view word) {
  GitOption option;
  const std::string_view name = option_name(word);
  const bool glued = name.size() < word.size();
  // "-3", "-n5", "-U5", "--unified=5": counts and context sizes.
  if (name.size() >= 2 && name[1] >= '0' && name[1] <= '9') {
    option.known = true;
    return option;
  }
  // "--format=..." is --pretty's other spelling.
  option.known = command_words::listed(kValueOptions, name) || command_words::listed(kFlagOptions, name) ||
                 command_words::listed(kDiffFlags, name) || name == "-U" || name == "--format";
  option.takes_value = command_words::listed(kValueOptions, name) && !glued;
  static constexpr std::string_view kPatch[] = {"-p", "-u", "--patch", "--patch-with-stat", "--patch-with-raw", "--cc",
                                                "-c", "--remerge-diff", "--word-diff", "--color-words", "--binary",
                                                "-W", "--function-context", "--ext-diff", "-U", "--unified",
                                                "--diff-merges", "-L"};
  option.patch = command_words::listed(kPatch, name) || !option.known;
  static constexpr std::string_view kNamesOnly[] = {"-s", "--no-patch", "--stat", "--shortstat", "--numstat",
                                                    "--name-only", "--name-status", "--summary", "--dirstat",
                                                    "--compact-summary", "--raw", "--check", "--quiet"};
  option.names_only = command_words::listed(kNamesOnly, name);
  static constexpr std::string_view kPicks[] = {"--all",          "--branches", "--tags",    "--remotes",
                                                "--glob",         "--reflog",   "-g",        "--walk-reflogs",
                                                "--exclude",      "--not",      "--alternate-refs", "--bisect",
                                                "--single-worktree", "--indexed-objects", "--stdin", "--exclude-hidden"};
  option.picks_refs = command_words::listed(kPicks, name) || !option.known;
  option.output_only = command_words::listed(kOutputOnly, name) || (name.starts_with("--stat-") && option.known) ||
                       (name.starts_with("--output-indicator-") && option.known);
  return option;
}

std::span<const std::string_view> log_value_options() { return kValueOptions; }
std::span<const std::string_view> log_flag_options() { return kFlagOptions; }

std::span<const std::string_view> grep_value_options() {
  static constexpr std::string_view kGrepValues[] = {"-e", "-f", "-A", "-B", "-C", "-m", "--max-count", "--max-depth",
                                                     "--threads", "--context", "--after-context", "--before-context",
                                                     "--file"};
  return kGrepValues;
}

}  // namespace kestrune::commands::permissions
