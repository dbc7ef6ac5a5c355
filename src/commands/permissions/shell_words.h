#pragma once
// A command line read the way a POSIX shell reads it, far enough to know which programs it
// starts with which words: quotes and backslashes removed, the line cut at ";", "&", "&&", "||",
// "|" and line breaks, and the text of "$(...)", "<(...)", ">(...)" and backquotes read as commands
// of their own, "$'...'" decoded. Nothing is expanded: "$HOME" stays the word "$HOME".

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::permissions {

// One redirection: its operator without the descriptor in front (">", ">>", ">|", "&>", "&>>",
// "<>", ">&", "<", "<&", "<<", "<<-", "<<<") and its target word; a here-document's target is
// its delimiter and `body` the lines up to it.
struct Redirection {
  std::string op;
  std::string target;
  std::string body;
  bool unreadable = false;  // the target is written in a form the reader cannot read as bash would
  // "{NAME}>file": the variable bash stores the descriptor it opens in, which it keeps after the command.
  std::string variable;
  // A here-document whose delimiter is unquoted: bash expands its body as it expands a word.
  bool expanded_body = false;
  friend bool operator==(const Redirection&, const Redirection&) = default;
};

// Whether the redirection creates or changes a file (a descriptor copy, /dev/null and the
// standard streams do not).
bool writes_file(const Redirection& redirection);
// Whether it hands the command text written on the line (a here-document, a here-string).
bool feeds_text(const Redirection& redirection);

// How a word was written: with quotes or a backslash in it; with a character the shell expands
// (brace, "*", "?", "[") outside quotes; in a form whose meaning the reader cannot tell as bash
// would (an escape that depends on the locale, a translated "$\"...\"", quoted brace or glob
// characters beside ones that expand, a "~" after "=" or ":").
struct WordMarks {
  bool quoted = false;
  bool expands = false;
  bool unreadable = false;
  // Handed to the program as written, with no shell reading it: "$", quotes, backslashes and glob
  // characters are characters of the name.
  bool literal = false;
  friend bool operator==(const WordMarks&, const WordMarks&) = default;
};

struct ShellCommand {
  std::vector<std::string> words;            // program first; redirections left out
  std::vector<WordMarks> marks;              // one for each word
  std::vector<Redirection> redirects;        // in order
  bool piped_into = false;                   // its standard input is the previous command's output
  // A word holds an unquoted $IFS, or an unquoted "${...}" other than a plain "${NAME}": what
  // the shell makes of it cannot be read before it runs.
  bool unreadable_expansion = false;
  // Its words are pieces of an arithmetic expression, of "((...))" or "$((...))", which bash
  // evaluates, assignments included.
  bool arithmetic = false;
  // A construct of bash's grammar the reader does not follow, named for the question ("the bash
  // keyword 'function'", "a function definition", "an array assignment"); empty for none.
  std::string unmodelled;
  friend bool operator==(const ShellCommand&, const ShellCommand&) = default;
};

// Never fails: an open quote or substitution runs to the end of the text. Commands without a
// word (a lone redirection, "a;;b") are left out. A here-document's lines are its body, not
// commands; the substitutions in the body of one with an unquoted delimiter are commands.
std::vector<ShellCommand> split_shell_commands(std::string_view text);

// The commands of a text the shell expands as it expands a here-document's body (a variable's
// value it expands before use): the substitutions in it, quotes being plain characters.
std::vector<ShellCommand> split_expanded_text(std::string_view text);

}  // namespace kestrune::commands::permissions
