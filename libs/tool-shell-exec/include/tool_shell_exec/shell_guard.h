#pragma once
// The guard every shell request passes before anything starts: `build_shell_request` merges the
// caller's lists with the built-in tables, `validate_shell_command` admits or refuses.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process/confinement.h"
#include "tool_error/tool_error.h"

namespace tool_shell_exec {

struct ShellExecInput {
  std::string command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> allowed_commands;  // empty: the built-in list
  std::vector<std::string> blocked_commands;  // added to the built-in list
  std::vector<std::string> blocked_patterns;  // added to the built-in list
  std::optional<std::string> working_dir;
  std::optional<std::string> stdin_text;
  std::uint64_t timeout_ms = 30'000;
  std::size_t max_stdout_bytes = 512 * 1024;
  std::size_t max_stderr_bytes = 512 * 1024;
  bool use_shell = false;  // run as "/bin/bash" "-c" with the command line
  // Set for commands nobody reviews (an autonomous worker's): run confined where bubblewrap works.
  std::optional<kestrune::process::Confinement> confinement;
};

struct ShellRequest {
  std::string command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> blocked_commands;
  std::vector<std::string> blocked_patterns;
  std::optional<std::string> working_dir;
  std::optional<std::string> stdin_text;
  std::uint64_t timeout_ms = 30'000;
  std::size_t max_stdout_bytes = 512 * 1024;
  std::size_t max_stderr_bytes = 512 * 1024;
  bool use_shell = false;
};

std::span<const std::string_view> default_allowed_commands();  // 110 names
std::span<const std::string_view> default_blocked_commands();  // 46 names
// The 19 shell-syntax and sensitive-path substrings, then line feed and carriage return (under
// "sh -c" a line break starts a second command).
std::span<const std::string_view> default_blocked_patterns();

ShellRequest build_shell_request(const ShellExecInput& input);

// Refusals are permission-denied errors: "Command '{}' is blocked for security reasons",
// "Command '{}' is not in the allowed list", "Arguments contain blocked pattern '{}' (potential
// shell injection)". A pattern is looked for in the command line as written and in the words as
// the program gets them (`program_words`), joined by blanks. Beyond the tables, a program written with "/" must be the
// file the search path gives for its name, and the programs a wrapper would run are judged as if
// run directly. A command `program_words` cannot split is refused with its invalid-input error.
// With `use_shell` the words are those of `shell_line`, and a line holding what bash would expand
// (`ProgramWords::shell_refusal`) is refused with that invalid-input error: the guard's words
// would not be the ones that run; the words judged are those bash runs, the redirections out.
tool_error::ToolResult<void> validate_shell_command(const ShellRequest& request);

// "command arg1 arg2": the command, one blank, the arguments joined by blanks.
std::string command_line(const ShellRequest& request);

// What "bash -c" reads for a request with `use_shell`: the command alone when there are no
// arguments (no trailing blank, which the shell would read after a final backslash), else the
// command line, where the shell splits the arguments again.
std::string shell_line(const ShellRequest& request);

// The words a program is started with when no shell reads the command: the command split into
// words as bash splits a line, without expanding anything, its first word the program, then each
// extra argument as one word. Blanks (space, tab) outside quotes end a word; single quotes keep
// everything to the next one; double quotes keep everything, a backslash in them taking only "$",
// "`", "\"" and "\" as itself; "$'...'" is decoded as bash decodes it (base/ansi_quoting.h);
// "$\"...\"" reads as double quotes (bash looks the text up in the message catalogue $TEXTDOMAIN
// names, and keeps it as it is where there is none); a backslash outside quotes takes the next
// character as it is; an unquoted "#" starting a word ends the line. Variables, globs, "~", braces
// and operators are not read: their characters reach the program as written (the blocked patterns
// refuse those a reader would take for a shell's). The guards judge these same words, so what is
// judged is what runs; under a shell, only when `shell_refusal` is empty, and without the
// redirections.
struct ProgramWords {
  std::vector<std::string> words;
  // One for each word: written with a quote or a backslash in it, or handed over as an extra
  // argument.
  std::vector<bool> quoted;
  // One for each word: a redirection as bash reads one, which it takes out of the program's
  // words: a word starting with an unquoted "<" or ">" (after an fd's digits: "2>/dev/null"),
  // and the word after such an operator standing alone ("> out.txt").
  std::vector<bool> redirection;
  // The first thing bash would read otherwise than these words, as a refusal saying what to write
  // instead: a "*", "?" or "[" outside quotes; a "{" with a "," or ".." before a later "}" in its
  // word; a "$" before a name, a digit, one of "@*#?-$!" or "{", "(", "[", outside single quotes;
  // a backquote outside single quotes; a "(" outside quotes; a "~" outside quotes starting a word,
  // or just after the "=" or a ":" of a word begun "name="; an unquoted "<" or ">" inside a word
  // ("a>b"). Unset where bash would leave every word as read.
  std::optional<std::string> shell_refusal;
};

// Fails with an invalid-input error when a quote is never closed, or a "$'...'" holds an escape
// whose bytes bash takes from the locale or that it keeps as written ("\u00e9", "\q").
tool_error::ToolResult<ProgramWords> program_words(std::string_view command, std::span<const std::string> args);

}  // namespace tool_shell_exec
