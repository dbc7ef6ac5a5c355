#pragma once
// Where the words of a command lead when they name files, judged by the rules of the file tools:
// after the shell's brace and filename expansion, with links followed, against the file tools'
// protected names; and for a program that walks folders (grep -r, ls -R, du), what it walks.
// Reads the file system within the call's budget; pure otherwise.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/permissions/command_reading.h"
#include "commands/permissions/read_budget.h"

namespace kestrune::commands::permissions {

// "$HOME" and "${HOME}" read as the "~" they expand to.
std::string home_spelled(std::string_view word);

// Why a word that may name a file (an argument, an option's value, a redirection's target, an
// assignment's value) is no read inside `project`, quoting the word as written:
// "'{}' names a path outside the project" (through "..", "~", an absolute path or a link),
// "'{}' matches denied pattern '{}'" (a name the file tools protect),
// "'{}' cannot be read before it runs" (a variable, a substitution, a brace or glob the guard
// cannot resolve, or more names than the budget leaves), past_entries_text (a glob whose folders
// hold more entries than the budget leaves). Nothing when it stays inside, or names
// /dev/null, the empty file. An empty `project` is read lexically. `folder`: where the command
// runs, inside the project, when a cd earlier on the line led there (empty: the project itself).
std::optional<std::string> word_outside(std::string_view word, const WordMarks& marks, std::string_view project,
                                        ReadBudget& budget, std::string_view folder = {});

// The same for a file name read from a word (an option's value), quoting `written`.
std::optional<std::string> name_outside(std::string_view name, std::string_view written, const WordMarks& marks,
                                        std::string_view project, ReadBudget& budget, std::string_view folder = {});

// What a command's program reads as files, word by word (the program's word first), by its own
// grammar: the word itself for an operand, the value for an option that names a file ("-f
// FILE", "--file=FILE", "-fFILE"), nothing for a word it reads as text: grep's and rg's patterns
// (also -e / --regexp) and their option values that are no files (globs, numbers), sed's script,
// awk's program (unless it reads or writes files or runs commands of its own), git grep's pattern
// and the patterns of git log's --grep, -S, -G and the like. Empty when the program is none of
// these, or its words are not read exactly (an option its table does not know, a word the shell
// may turn into other words, POSIXLY_CORRECT, a ripgrep configuration).
std::vector<std::optional<std::string>> named_files(const ProgramRun& run);

// "'{}' cannot be read before it runs" for an awk program (or a word of awk's) that opens files
// or runs commands of its own (getline, print's redirections, system, ARGV, gawk's @include),
// whose files are not read here; nothing for any other command.
std::optional<std::string> awk_program_outside(const ProgramRun& run);

// The options grep's and rg's grammars know ("-A", "--after-context", ...), those that take a
// value and those that take none, for the test that checks them against the programs.
struct OptionNames {
  std::vector<std::string> values;
  std::vector<std::string> flags;
};
OptionNames search_option_names(std::string_view program);

// The same for what the program walks below the folders it names (grep -r, rg, ls -R, du): a
// link it follows out of the project or to a protected file, a protected file whose content it
// reads (grep's --include, --exclude and --exclude-dir and rg's hidden files taken as the
// programs take them), or more entries than the budget leaves (past_entries_text).
std::optional<std::string> walk_outside(const ProgramRun& run, std::string_view project, ReadBudget& budget,
                                        std::string_view folder = {});

// What a program reading every file below `folder` (a real folder inside the real `root`)
// without following links meets: a protected file, or more entries than the budget leaves
// (quoting `written`).
std::optional<std::string> read_walk_outside(const std::filesystem::path& folder, const std::filesystem::path& root,
                                             std::string_view written, ReadBudget& budget);

// Whether a word holds an expansion the shell makes only when it runs: a variable, a command or
// process substitution.
bool holds_expansion(std::string_view word);

// The pieces of those reasons, for readers of other programs' names (git's).
std::optional<std::string> denied_pattern(const std::filesystem::path& path);  // "**/.env", or none
std::string outside_text(std::string_view word);
std::string denied_text(std::string_view word, std::string_view pattern);
std::string unreadable_text(std::string_view word);
// "'{}' is not checked whole: with it the call lists more than the 20,000 folder entries the
// guard reads before a command runs, so whether it reaches a protected file or one outside the
// project is not known": what the budget's end left unread, for the user to weigh.
std::string past_entries_text(std::string_view word);
// The same for a git command whose listing of names passes the budget.
std::string past_listed_names_text(std::string_view command);

}  // namespace kestrune::commands::permissions
