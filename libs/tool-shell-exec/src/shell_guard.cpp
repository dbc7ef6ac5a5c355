#include "tool_shell_exec/shell_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/ansi_quoting.h"
#include "base/fill.h"
#include "process/program_lookup.h"
#include "tool_shell_exec/wrapped_programs.h"

namespace tool_shell_exec {
namespace {

using tool_error::ToolError;

constexpr std::string_view kAllowed[] = {
    "ls",       "dir",     "tree",     "find",     "locate",  "which",    "whereis", "cat",     "head",    "tail",
    "less",     "more",    "file",     "stat",     "mkdir",   "mv",       "cp",      "rm",      "touch",   "chmod",
    "ln",       "rmdir",   "install",  "grep",     "egrep",   "fgrep",    "rg",      "ag",      "awk",     "sed",
    "sort",     "uniq",    "wc",       "cut",      "tr",      "diff",     "comm",    "tar",     "unzip",   "zip",
    "gunzip",   "gzip",    "zcat",     "git",      "hg",      "svn",      "make",    "cmake",   "ninja",   "rustc",
    "cargo",    "rustup",  "gcc",      "g++",      "clang",   "node",     "npm",     "npx",     "pnpm",    "yarn",
    "bun",      "deno",    "python",   "python3",  "pip",     "pip3",     "uv",      "go",      "ruby",    "gem",
    "swift",    "swiftc",  "date",     "cal",      "uptime",  "hostname", "uname",   "whoami",  "id",      "groups",
    "df",       "du",      "free",     "top",      "ps",      "pgrep",    "env",     "printenv", "echo",   "printf",
    "curl",     "wget",    "ping",     "traceroute", "dig",   "nslookup", "host",    "ip",      "ifconfig", "netstat",
    "ss",       "docker",  "kubectl",  "jq",       "xargs",   "tee",      "basename", "dirname", "realpath", "readlink",
};
static_assert(std::size(kAllowed) == 110);

constexpr std::string_view kBlocked[] = {
    "rm",     "rmdir",  "mkfs",     "dd",      "fdisk", "parted", "nc",       "netcat", "ncat", "sudo",
    "su",     "doas",   "pkexec",   "shutdown", "reboot", "init",  "systemctl", "chown",  "chmod", "chgrp",
    "apt",    "apt-get", "yum",     "dnf",     "pacman", "brew",  "pip",      "npm",    "cargo", "gem",
    "composer", "bash", "sh",       "zsh",     "fish",  "csh",    "tcsh",     "python", "python3", "perl",
    "ruby",   "node",   "curl",     "wget",    "eval",  "exec",
};
static_assert(std::size(kBlocked) == 46);

constexpr std::string_view kPatterns[] = {
    ";",  "&&", "||", "|",           "`",           "$(",           ">&",     "<&", ">>", "<<", "&",
    "/etc/passwd", "/etc/shadow", "/etc/sudoers", "~/.ssh", ".ssh/", "${", "$HOME", "$PATH", "\n", "\r",
};
static_assert(std::size(kPatterns) == 21);

bool holds(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::vector<std::string> copy_of(std::span<const std::string_view> names) { return {names.begin(), names.end()}; }

// The first word, without everything up to its last "/"; the whole text when there is no word or
// the word ends in "/".
std::string program_name(std::string_view command, const std::vector<std::string>& words) {
  if (words.empty() || words.front().ends_with('/')) return std::string(command);
  const std::string& word = words.front();
  const auto slash = word.rfind('/');
  return slash == std::string::npos ? word : word.substr(slash + 1);
}

// A line break in a refusal would split the single-line message.
std::string shown_pattern(std::string_view pattern) {
  std::string shown;
  for (char c : pattern) {
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else shown += c;
  }
  return shown;
}

ToolError not_allowed(std::string_view name) {
  return ToolError::permission_denied("Command '" + std::string(name) + "' is not in the allowed list");
}

// A program written with "/" stands for its name only when it is the very file the search path
// gives for that name (compared by device and inode, so /bin/ls and /usr/bin/ls agree).
bool is_search_path_file(const std::string& written, const std::string& name,
                         const std::optional<std::string>& working_dir) {
  const char* path_env = std::getenv("PATH");
  auto found = kestrune::process::find_program(name, path_env ? std::optional<std::string>(path_env) : std::nullopt,
                                               working_dir);
  if (!found) return false;
  std::filesystem::path written_path(written);
  if (written_path.is_relative() && working_dir) written_path = std::filesystem::path(*working_dir) / written_path;
  struct stat a {}, b {};
  if (::stat(written_path.c_str(), &a) != 0 || ::stat(found->c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The allowed-program test on the name, then the path rule; `words` is the command as its words.
tool_error::ToolResult<void> judge_program(const ShellRequest& request, std::string_view whole_text,
                                           const std::vector<std::string>& words) {
  const std::string name = program_name(whole_text, words);
  if (!holds(request.allowed_commands, name)) {
    if (holds(request.blocked_commands, name))
      return std::unexpected(
          ToolError::permission_denied("Command '" + name + "' is blocked for security reasons"));
    return std::unexpected(not_allowed(name));
  }
  if (!words.empty() && words.front().find('/') != std::string::npos &&
      !is_search_path_file(words.front(), name, request.working_dir))
    return std::unexpected(not_allowed(words.front()));
  return {};
}

// The programs the admitted program would start, each judged as if it were run directly.
tool_error::ToolResult<void> judge_wrapped(const ShellRequest& request, const std::vector<std::string>& words,
                                           int depth) {
  if (words.empty()) return {};
  const std::string name = program_name(words.front(), words);
  const std::span<const std::string> arguments(words.begin() + 1, words.end());
  for (const auto& inner : wrapped_commands(name, arguments)) {
    // Wrappers of wrappers of wrappers are no honest command line.
    if (depth > 8) return std::unexpected(not_allowed(name));
    const std::string text = inner.empty() ? std::string() : inner.front();
    if (auto judged = judge_program(request, text, inner); !judged) return judged;
    if (auto judged = judge_wrapped(request, inner, depth + 1); !judged) return judged;
  }
  return {};
}

}  // namespace

std::span<const std::string_view> default_allowed_commands() { return kAllowed; }
std::span<const std::string_view> default_blocked_commands() { return kBlocked; }
std::span<const std::string_view> default_blocked_patterns() { return kPatterns; }

ShellRequest build_shell_request(const ShellExecInput& input) {
  ShellRequest request;
  request.command = input.command;
  request.args = input.args;
  request.env = input.env;
  request.allowed_commands = input.allowed_commands.empty() ? copy_of(kAllowed) : input.allowed_commands;
  request.blocked_commands = copy_of(kBlocked);
  request.blocked_commands.insert(request.blocked_commands.end(), input.blocked_commands.begin(),
                                  input.blocked_commands.end());
  request.blocked_patterns = copy_of(kPatterns);
  request.blocked_patterns.insert(request.blocked_patterns.end(), input.blocked_patterns.begin(),
                                  input.blocked_patterns.end());
  request.working_dir = input.working_dir;
  request.stdin_text = input.stdin_text;
  request.timeout_ms = input.timeout_ms;
  request.max_stdout_bytes = input.max_stdout_bytes;
  request.max_stderr_bytes = input.max_stderr_bytes;
  request.use_shell = input.use_shell;
  return request;
}

std::string command_line(const ShellRequest& request) {
  std::string line = request.command + " ";
  for (std::size_t i = 0; i < request.args.size(); ++i) {
    if (i > 0) line += ' ';
    line += request.args[i];
  }
  return line;
}

namespace {

// What bash would make of the text, so that the guard's words are not what runs.
constexpr std::string_view kGlobRefusal =
    "The shell would expand '{}' to the names of files it matches: put the word in single quotes ('*.md') to pass "
    "it as written, or name the files";
constexpr std::string_view kBraceRefusal =
    "The shell would expand the braces in '{}' into several words: write each word out, or quote the braces";
constexpr std::string_view kVariableRefusal =
    "The shell would replace '${}' by a value of its own: write the value itself, or put it in single quotes to pass "
    "it as written";
constexpr std::string_view kTildeRefusal =
    "The shell would replace '~' starting a word, or after the '=' or a ':' of 'name=...', by a home folder: write "
    "the folder's path, or quote it ('~') to pass it as written";
constexpr std::string_view kCommandRefusal =
    "The shell would run what '{}' opens as a command of its own: quote it to pass it as written";
constexpr std::string_view kRedirectionRefusal =
    "The shell would read '{}' inside a word as a redirection and take it out of the program's words: put a blank "
    "before it, or quote it to pass it as written";

// After "$", what bash reads as a parameter, a special parameter, "${", "$(" or the old "$[".
bool starts_expansion(char next) {
  const auto byte = static_cast<unsigned char>(next);
  return std::isalnum(byte) || next == '_' || std::string_view("@*#?-$!{([").find(next) != std::string_view::npos;
}

// The parameter's name as written from `at`, just past its "$": a name, or the one character.
std::string_view parameter_at(std::string_view command, std::size_t at) {
  std::size_t end = at + 1;
  if (std::isalpha(static_cast<unsigned char>(command[at])) || command[at] == '_')
    while (end < command.size() && (std::isalnum(static_cast<unsigned char>(command[end])) || command[end] == '_'))
      ++end;
  return command.substr(at, end - at);
}

// A word bash takes for an assignment ("name=..."), where a "~" after the "=" or a ":" is a home.
bool is_name(std::string_view text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A "{" that opens a list or a sequence: a "," or ".." before a "}" later in the word. Quoted
// characters count as well: the word is refused a little more often than bash expands it, never less.
bool opens_brace_expansion(std::string_view rest) {
  const auto close = rest.rfind('}');
  if (close == std::string_view::npos) return false;
  const auto inside = rest.substr(0, close);
  return inside.find(',') != std::string_view::npos || inside.find("..") != std::string_view::npos;
}

}  // namespace

tool_error::ToolResult<ProgramWords> program_words(std::string_view command, std::span<const std::string> args) {
  ProgramWords split;
  std::string word;
  bool in_word = false;  // a word is begun, even by quotes that hold nothing
  bool quoted = false;
  std::optional<std::size_t> brace_at;  // where the word's first unquoted "{" is
  bool assigning = false;               // the word began "name=", unquoted
  char last_plain = '\0';               // the last character outside quotes, when it was the last one
  bool redirecting = false;             // the word is "[n]>" or "[n]<", and its target where it follows
  std::size_t operator_end = 0;         // where the redirection's operator ends in `word`
  bool target_next = false;             // the word before was an operator alone: this one is its target
  const auto expands = [&](std::string_view refusal, std::string_view what) {
    if (!split.shell_refusal) split.shell_refusal = kestrune::base::fill(refusal, what);
  };
  const auto end_word = [&] {
    if (brace_at && opens_brace_expansion(std::string_view(word).substr(*brace_at + 1)))
      expands(kBraceRefusal, word);
    brace_at.reset();
    assigning = false;
    last_plain = '\0';
    const bool redirection = redirecting;
    redirecting = false;
    if (!in_word) return;
    split.redirection.push_back(redirection || target_next);
    target_next = redirection && word.size() == operator_end;
    split.words.push_back(std::move(word));
    split.quoted.push_back(quoted);
    word.clear();
    in_word = quoted = false;
  };
  const auto unterminated = [](char quote) {
    return std::unexpected(ToolError::invalid_input("Unterminated quote (" + std::string(1, quote) +
                                                    ") in the command: close it, or pass the word in the args list"));
  };
  // From just past an opening double quote: the text up to the closing one, with a backslash
  // taking only "$", "`", "\"" and "\" as itself; `at` ends on the closing quote. Variables and
  // commands are still the shell's in there.
  const auto double_quoted = [&](std::size_t& at) -> bool {
    for (; at < command.size() && command[at] != '"'; ++at) {
      if (command[at] == '\\' && at + 1 < command.size() &&
          std::string_view("$`\"\\").find(command[at + 1]) != std::string_view::npos) {
        ++at;
      } else if (command[at] == '$' && at + 1 < command.size() && starts_expansion(command[at + 1])) {
        expands(kVariableRefusal, parameter_at(command, at + 1));
      } else if (command[at] == '`') {
        expands(kCommandRefusal, "`");
      }
      word += command[at];
    }
    return at < command.size();
  };
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    const char next = i + 1 < command.size() ? command[i + 1] : '\0';
    const char before = last_plain;
    last_plain = '\0';
    // A line break ends the word as well: the patterns refuse it, and the program it follows is
    // the one judged first.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      end_word();
    } else if (c == '#' && !in_word) {
      break;  // a comment to the end of the line
    } else if (c == '$' && next == '\'') {
      // bash finds the closing quote first, a backslash keeping the next character in, then
      // decodes the escapes. One whose bytes bash takes from the locale, or keeps as written
      // where another version may not, is refused: the word would not be known exactly.
      std::size_t close = i + 2;
      while (close < command.size() && command[close] != '\'') close += command[close] == '\\' ? 2 : 1;
      if (close >= command.size()) return unterminated('\'');
      bool unsure = false;
      word += kestrune::base::decode_ansi_quoted(command.substr(i + 2, close - i - 2), unsure);
      if (unsure)
        return std::unexpected(ToolError::invalid_input(
            "Escape in $'...' that bash reads by the locale or keeps as written: write the characters themselves, "
            "or pass the word in the args list"));
      in_word = quoted = true;
      i = close;
    } else if (c == '\'') {
      const auto close = command.find('\'', i + 1);
      if (close == std::string_view::npos) return unterminated('\'');
      word.append(command.substr(i + 1, close - i - 1));
      in_word = quoted = true;
      i = close;
    } else if (c == '"' || (c == '$' && next == '"')) {
      // $"..." is a double-quoted text that bash looks up in the message catalogue $TEXTDOMAIN
      // names; where there is none, it stays the text itself.
      std::size_t at = i + (c == '$' ? 2 : 1);
      if (!double_quoted(at)) return unterminated('"');
      in_word = quoted = true;
      i = at;
    } else if (c == '\\') {
      // A backslash that ends the line stands for itself.
      if (i + 1 < command.size()) ++i;
      word += command[i];
      in_word = quoted = true;
    } else {
      const bool operator_char = c == '<' || c == '>';
      bool starts_operator = false;
      if (operator_char && !(redirecting && operator_end == word.size())) {
        // "2>x" and ">x" are redirections; "a>b" is the word "a" and a redirection to bash.
        if (!in_word || (!quoted && word.find_first_not_of("0123456789") == std::string::npos))
          redirecting = starts_operator = true;
        else
          expands(kRedirectionRefusal, std::string_view(&c, 1));
      }
      if (c == '*' || c == '?' || c == '[') {
        expands(kGlobRefusal, std::string_view(&c, 1));
      } else if (c == '{' && !brace_at) {
        brace_at = word.size();
      } else if (c == '~' && (!in_word || (assigning && (before == '=' || before == ':')))) {
        expands(kTildeRefusal, "");
      } else if (c == '$' && starts_expansion(next)) {
        expands(kVariableRefusal, parameter_at(command, i + 1));
      } else if (c == '`' || c == '(') {
        expands(kCommandRefusal, std::string_view(&c, 1));
      } else if (c == '=' && !quoted && !assigning && is_name(word)) {
        assigning = true;
      }
      word += c;
      in_word = true;
      last_plain = c;
      // The operator runs on over "<", ">", "|" and "&" (">>", "<>", ">|").
      if (redirecting && (starts_operator || (operator_end + 1 == word.size() &&
                                              std::string_view("<>|&").find(c) != std::string_view::npos)))
        operator_end = word.size();
    }
  }
  end_word();
  for (const auto& arg : args) {
    split.words.push_back(arg);
    split.quoted.push_back(true);
    split.redirection.push_back(false);
  }
  return split;
}

std::string shell_line(const ShellRequest& request) {
  return request.args.empty() ? request.command : command_line(request);
}

tool_error::ToolResult<void> validate_shell_command(const ShellRequest& request) {
  // Under the shell the arguments are only more text of the line it splits.
  const std::string shell_text = request.use_shell ? shell_line(request) : std::string();
  auto words = request.use_shell ? program_words(shell_text, {}) : program_words(request.command, request.args);
  if (!words) return std::unexpected(words.error());
  // Under the shell a redirection and its target are no words of the program's.
  std::vector<std::string> run_words;
  for (std::size_t i = 0; i < words->words.size(); ++i)
    if (!request.use_shell || !words->redirection[i]) run_words.push_back(words->words[i]);
  const std::size_t extra = request.use_shell ? 0 : request.args.size();
  const std::vector<std::string> command_words(run_words.begin(),
                                               run_words.end() - static_cast<std::ptrdiff_t>(extra));
  if (auto judged = judge_program(request, request.command, command_words); !judged) return judged;
  // The line as written, and the words as the program gets them, where quotes no longer split a
  // path ("/etc/pass''wd") and escapes are decoded; joined by blanks, so that a pattern with a
  // blank in it is found across words too ("rm '-rf'").
  const std::string line = command_line(request);
  std::string got;
  for (const auto& word : words->words) got += (got.empty() ? "" : " ") + word;
  for (const auto& pattern : request.blocked_patterns)
    if (line.find(pattern) != std::string::npos || got.find(pattern) != std::string::npos)
      return std::unexpected(ToolError::permission_denied("Arguments contain blocked pattern '" +
                                                          shown_pattern(pattern) + "' (potential shell injection)"));
  // Under the shell the patterns above keep the line to one simple command; its words are the
  // ones judged here only where the shell expands none of them.
  if (request.use_shell && words->shell_refusal)
    return std::unexpected(ToolError::invalid_input(*words->shell_refusal));
  return judge_wrapped(request, run_words, 0);
}

}  // namespace tool_shell_exec
