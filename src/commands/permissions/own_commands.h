#pragma once
// What a program runs of its own words, beyond the launchers in front of it: find's -exec, watch,
// script -c, parallel, git's bisect run, rebase --exec, submodule foreach, grep's pager and
// difftool's command, sed's "e", gdb's shell commands, alias's texts, and for a program the reader
// does not know every later word naming a program the guard's tables judge. And the commands
// after which bash reads a line's words otherwise than the reader.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/permissions/command_reading.h"

namespace kestrune::commands::permissions {

// A shell text, or the run's words from `from` to `to`.
struct OwnCommand {
  std::optional<std::string> text;
  std::size_t from = 0;
  std::size_t to = 0;
};

// The commands `run` starts of its own words. `scanned`: the run was itself found at a word of a
// program the reader does not know, whose later words were read from there already. Past the
// bounds of what the guard reads one by one, the word where it stopped joins `unreadable`.
std::vector<OwnCommand> own_commands(const ProgramRun& run, bool scanned, std::vector<std::string>& unreadable);

// A program that never runs its arguments as commands: its later words are data.
bool is_plain_program(std::string_view program);

// A command after which bash reads the line's words otherwise than the reader: it sets the
// shell's options of globs, braces and assignments, a variable they are read by, or sources a file
// that may do either.
bool changes_reading(const ProgramRun& run);

}  // namespace kestrune::commands::permissions
