#pragma once
// A command line read the way a POSIX shell reads it, far enough to know which programs it
// starts with which words: quotes and backslashes removed, the line cut at ";", "&", "&&", "||",
// "|" and line breaks, and the text of "$(...)" and backquotes read as commands of their own.
// Nothing is expanded: "$HOME" stays the word "$HOME".

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::permissions {

struct ShellCommand {
  std::vector<std::string> words;      // program first; redirections left out
  std::vector<std::string> redirects;  // the redirections' targets, in order
  bool piped_into = false;             // its standard input is the previous command's output
  friend bool operator==(const ShellCommand&, const ShellCommand&) = default;
};

// Never fails: an open quote or substitution runs to the end of the text. Commands without a
// word (a lone redirection, "a;;b") are left out.
std::vector<ShellCommand> split_shell_commands(std::string_view text);

}  // namespace kestrune::commands::permissions
