#include "tool_shell_exec/shell_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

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
