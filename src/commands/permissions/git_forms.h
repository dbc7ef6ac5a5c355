#pragma once
// A git command line as git reads it, far enough to know what it may print: the global options
// in front of the subcommand, and for the log, show and diff family the options (which take the
// next word as their value, which print patches, which pick other refs or widen what a pathspec
// covers). Pure.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::permissions {

struct GitLine {
  std::vector<std::string> globals;           // kept for the guard's own runs: "--git-dir=x", "--bare", ...
  std::vector<std::string> pathspec_globals;  // "--icase-pathspecs" and the like
  std::vector<std::string> folders;           // the values of -C, in order
  std::vector<std::string> settings;          // "-c", "name=value" and "--config-env=...", as given
  std::vector<std::string> exec_paths;        // the folders "--exec-path=" names, in order
  std::string sub;                            // the subcommand; empty when there is none
  std::vector<std::string> args;              // the words after it
};

// `words` is the command's words, "git" first.
GitLine read_git_line(const std::vector<std::string>& words);

// One word of a log, show, whatchanged or diff command that starts with "-".
struct GitOption {
  bool known = false;       // in the tables below; an unknown option may do anything
  bool takes_value = false; // the next word is its value
  bool patch = false;       // prints file contents (patches, combined diffs, line ranges)
  bool names_only = false;  // an output format without contents (--stat, --name-only, -s, ...)
  bool picks_refs = false;  // selects commits beyond the words given (--all, --reflog, -g, --stdin, ...)
  // Shapes only how the changes are printed (or how merges are), not which commits or files:
  // left out when the guard lists the files the command prints.
  bool output_only = false;
};
GitOption log_option(std::string_view word);

// The tables, for the test that checks them against git itself: the options that take the next
// word as their value, and those that take none.
std::span<const std::string_view> log_value_options();
std::span<const std::string_view> log_flag_options();

// git grep's options that take the next word as their value.
std::span<const std::string_view> grep_value_options();

}  // namespace kestrune::commands::permissions
