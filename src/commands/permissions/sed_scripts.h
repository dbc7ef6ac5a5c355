#pragma once
// What a GNU sed call runs as commands of its own: the text of its "e COMMAND", and for "e" alone
// and the "e" flag of "s", text made from its input. The script is read as sed reads it, far
// enough to tell its commands apart; whatever is not read exactly counts as unreadable.

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::permissions {

struct SedCommands {
  // Shell texts sed hands to a shell: each "e COMMAND", and the replacement of an "s///e" (what
  // runs is that replacement made of the input line, so the text is read for the rows as well).
  std::vector<std::string> texts;
  // A word (the script, the option naming a script file) whose commands cannot be known before
  // sed runs: empty when everything was read.
  std::string unreadable;
  // The files its "r", "R", "w" and "W" commands and the "w" flag of "s" read or write, as named.
  std::vector<std::string> files;
  // The words holding the script (the first operand, or each -e's value), which name no file.
  std::vector<std::size_t> script_words;
  // The script runs lines made of its input as commands: an "e" without a command, or an "s"
  // with the "e" flag.
  bool runs_input = false;
  // The files -f and --file name, whose commands the line does not show ("-" for the standard input).
  std::vector<std::string> script_files;
};

// `words`: sed's words, the program first.
SedCommands sed_commands(const std::vector<std::string>& words);

}  // namespace kestrune::commands::permissions
