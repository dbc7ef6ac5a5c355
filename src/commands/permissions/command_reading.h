#pragma once
// The programs a command-running tool call would start, read from its decoded arguments: the
// shell line split into commands, and in front of each command the launchers that only run the
// rest (env, sudo, nice, timeout, xargs, stdbuf, chroot, chrt, taskset, strace, VAR=value, ...) set
// apart, so the guard's tables apply to the program that really runs while an approval still covers
// the whole command the user saw. What a program runs of its own words (a shell's or eval's text,
// find's -exec, watch, script -c, parallel, and any later word of a program the reader does not
// know that names one the tables judge, the commands named in sed's script, git grep's and
// difftool's options, gdb's and alias's texts, and the values of BASH_ENV and ENV a shell expands)
// is read as commands of their own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/permissions/shell_words.h"

namespace kestrune::commands::permissions {

struct ProgramRun {
  std::string program;             // the first word left, without its folder; empty for assignments alone
  std::vector<std::string> words;  // program as written, then its arguments
  std::vector<WordMarks> marks;    // one for each word
  // What stands in front and changes what the program does: the assignments and launchers with
  // their options as written, and for a command of a shell's or eval's text that whole command.
  std::vector<std::string> prefix;
  // The assignments among them that bash, or env, puts in the program's environment, as written
  // (not the words of a command whose text this one is).
  std::vector<std::string> assigned;
  bool in_text = false;            // a command of a shell's or eval's text, or of find's -exec
  std::vector<Redirection> redirects;  // its own, after those of a shell whose text it is
  bool piped_into = false;         // reads the previous command's output
  bool elevated = false;           // started through sudo, doas, pkexec or chroot
  bool launched = false;           // a launcher in front started it (env, stdbuf, busybox, ...)
  bool unreadable_expansion = false;  // see ShellCommand
  bool arithmetic = false;         // see ShellCommand
  bool fed_text = false;           // reads a here-document or here-string of the line
  bool words_from_input = false;   // started by xargs, which adds the words it reads
  // A shell started with BASH_ENV or ENV in its environment, or a command that puts one there
  // for a shell of the line: the shell first runs the file the variable names.
  bool runs_startup_file = false;
  // A construct of bash's grammar the reader does not follow (ShellCommand::unmodelled), in this
  // command or in the one whose text it is; empty for none.
  std::string unmodelled;
  // Its words, and those in front, that the reader cannot read as bash would (see WordMarks),
  // and every word of a line after a command that changes how bash reads the rest.
  std::vector<std::string> unreadable_words;
  // The command of the line, or the tool's words, that starts this one, as written ("bash -c 'a;
  // b'" for a and for b), and whether its words reach the program as they are, no shell reading
  // them: how the question names the command.
  std::vector<std::string> written;
  bool written_literal = false;
  // A command text that a program other than a shell hands to one, or splits into the words it
  // runs (env -S, find -exec sh -c, xargs sh -c): that program and the text, for this command and
  // for every command of the text.
  struct HandedText {
    std::string runner;
    std::string text;
  };
  std::optional<HandedText> handed_text;
};

// How execute_command's command and arguments reach the program: as the words the shell tool
// makes of them when it starts the program itself (no shell reads them), or as one line a shell
// reads (a sandbox runs the call so).
enum class CommandWords { tool, shell };

// What a call of one of the tools that run commands or code would start, and the texts it
// carries once decoded (the command line, the code). Arguments that are not a JSON object are
// read as the command line itself.
struct CallReading {
  std::vector<ProgramRun> runs;
  std::vector<std::string> texts;
  std::string language;  // execute_code's language when it is not a shell
  bool literal = false;  // the first run's words reach it as written, no shell reading them
};

CallReading read_tool_call(std::string_view tool_name, std::string_view arguments,
                           CommandWords words = CommandWords::tool);

// The programs of one command line, each with the launchers in front taken off.
std::vector<ProgramRun> programs_of_line(std::string_view line);

// The programs started with these words, no shell reading them: the first is the program, each
// word is the literal argument it is. The launchers in front are taken off as on a line, and what
// a program runs of its own words is read as its program reads it (a shell's text as a line).
// `quoted` marks the words written with quotes or handed over one by one (the tool's extra
// arguments): a row's text inside one of them is what the program is handed.
std::vector<ProgramRun> programs_of_words(std::vector<std::string> words, const std::vector<bool>& quoted);

}  // namespace kestrune::commands::permissions
