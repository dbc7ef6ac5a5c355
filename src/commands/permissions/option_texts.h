#pragma once
// The shell texts a program takes in its options and hands a shell: git grep's pager
// (-O / --open-files-in-pager), git difftool's command (-x / --extcmd), gdb's shell commands
// (-ex 'shell ...', '!...', 'pipe ... | ...') and the texts alias defines.

#include <string>
#include <vector>

namespace kestrune::commands::permissions {

using OptionWords = std::vector<std::string>;

// git's words, the program first: the texts its grep and difftool hand a shell.
std::vector<std::string> git_option_texts(const OptionWords& words);

// gdb's words: the shell texts of its commands; a command file it reads joins `unreadable`.
std::vector<std::string> gdb_texts(const OptionWords& words, OptionWords& unreadable);

// alias's words: the text of each alias it defines, which runs where the alias is a command.
std::vector<std::string> alias_texts(const OptionWords& words);

}  // namespace kestrune::commands::permissions
