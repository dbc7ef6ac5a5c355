#pragma once
// Where the words of a command lead when they name files, judged by the rules of the file tools:
// after the shell's brace and filename expansion, with links followed, against the file tools'
// protected names; and for a program that walks folders (grep -r, ls -R, du), what it walks.
// Reads the file system; pure otherwise.

#include <optional>
#include <string>
#include <string_view>

#include "commands/permissions/command_reading.h"

namespace kestrune::commands::permissions {

// "$HOME" and "${HOME}" read as the "~" they expand to.
std::string home_spelled(std::string_view word);

// Why a word that may name a file (an argument, an option's value, a redirection's target, an
// assignment's value) is no read inside `project`, quoting the word as written:
// "'{}' names a path outside the project" (through "..", "~", an absolute path or a link),
// "'{}' matches denied pattern '{}'" (a name the file tools protect),
// "'{}' cannot be read before it runs" (a variable, a substitution, or a brace or glob the guard
// cannot resolve). Nothing when it stays inside. An empty `project` is read lexically.
std::optional<std::string> word_outside(std::string_view word, const WordMarks& marks, std::string_view project);

// The same for what the program walks below the folders it names: a link it follows out of the
// project or to a protected file, a protected file whose content it reads, or a tree larger than
// the guard walks ("cannot be read before it runs").
std::optional<std::string> walk_outside(const ProgramRun& run, std::string_view project);

}  // namespace kestrune::commands::permissions
