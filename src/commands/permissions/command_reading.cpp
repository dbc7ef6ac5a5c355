#include "commands/permissions/command_reading.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "commands/permissions/shell_words.h"

namespace kestrune::commands::permissions {
namespace {

using Words = std::vector<std::string>;
using Names = std::span<const std::string_view>;

// Shells inside shells inside shells are no honest command line; past this depth the shell
// itself is what the guard sees.
constexpr int kDeepestShell = 8;

constexpr std::string_view kShells[] = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash"};
constexpr std::string_view kShellLanguages[] = {"bash", "sh", "shell", "zsh"};

constexpr std::string_view kSudoValueOptions[] = {"-u", "-g", "-C", "-D", "-h", "-p", "-r", "-t", "-T", "-U",
                                                  "--user", "--group", "--close-from", "--chdir", "--host",
                                                  "--prompt", "--role", "--type", "--command-timeout",
                                                  "--other-user"};
constexpr std::string_view kEnvValueOptions[] = {"-u", "--unset", "-C", "--chdir"};
constexpr std::string_view kNiceValueOptions[] = {"-n", "--adjustment"};
constexpr std::string_view kTimeoutValueOptions[] = {"-s", "--signal", "-k", "--kill-after"};
constexpr std::string_view kXargsValueOptions[] = {"-a", "-d", "-E", "-I", "-L", "-n", "-P", "-s",
                                                   "--arg-file", "--delimiter", "--max-lines", "--max-args",
                                                   "--max-procs", "--max-chars", "--process-slot-var", "--eof"};
constexpr std::string_view kExecValueOptions[] = {"-a"};
constexpr std::string_view kStdbufValueOptions[] = {"-i", "-o", "-e", "--input", "--output", "--error"};
constexpr std::string_view kChrootValueOptions[] = {"--userspec", "--groups"};
constexpr std::string_view kPkexecValueOptions[] = {"--user"};
constexpr std::string_view kIoniceValueOptions[] = {"-c", "-n", "-p", "-P", "-u", "--class", "--classdata"};
constexpr std::string_view kChrtValueOptions[] = {"-T", "-P", "-D", "--sched-runtime", "--sched-period",
                                                  "--sched-deadline"};
constexpr std::string_view kChrtNoCommand[] = {"-p", "--pid", "-m", "--max", "-h", "--help", "-V", "--version"};
constexpr std::string_view kTasksetNoCommand[] = {"-p", "--pid", "-h", "--help", "-V", "--version"};
constexpr std::string_view kFlockValueOptions[] = {"-w", "--wait", "--timeout", "-E", "--conflict-exit-code"};
constexpr std::string_view kUnshareValueOptions[] = {"-S", "--setuid", "-G", "--setgid", "-R", "--root", "-w", "--wd",
                                                     "--propagation", "--setgroups", "--map-user", "--map-group",
                                                     "--map-users", "--map-groups", "--monotonic", "--boottime",
                                                     "--load-interp"};
constexpr std::string_view kNsenterValueOptions[] = {"-t", "--target", "-S", "--setuid", "-G", "--setgid", "-W",
                                                     "--wdns"};
constexpr std::string_view kRunuserValueOptions[] = {"-u", "--user", "-g", "--group", "-G", "--supp-group", "-s",
                                                     "--shell", "-w", "--whitelist-environment"};
constexpr std::string_view kStraceValueOptions[] = {"-e", "-o", "-p", "-s", "-S", "-u", "-E", "-I", "-a", "-b", "-P",
                                                    "-X", "-O", "-U", "--output", "--attach", "--string-limit",
                                                    "--summary-sort-by", "--user", "--env", "--trace-path"};
constexpr std::string_view kLtraceValueOptions[] = {"-e", "-o", "-p", "-s", "-u", "-a", "-A", "-D", "-F", "-l", "-n",
                                                    "-x", "-w", "--output", "--library", "--indent", "--align"};
constexpr std::string_view kSystemdRunValueOptions[] = {
    "-u", "--unit", "-p", "--property", "--description", "--slice", "-E", "--setenv", "--uid", "--gid", "--nice",
    "--working-directory", "-H", "--host", "-M", "--machine", "--on-active", "--on-boot", "--on-startup",
    "--on-unit-active", "--on-unit-inactive", "--on-calendar", "--timer-property", "--path-property",
    "--socket-property", "--service-type"};
constexpr std::string_view kWatchValueOptions[] = {"-n", "--interval", "-q", "--equexit"};
constexpr std::string_view kScriptValueOptions[] = {"-E", "--echo", "-I", "--log-in", "-O", "--log-out", "-B",
                                                    "--log-io", "-T", "--log-timing", "-m", "--logging-format",
                                                    "-o", "--output-limit"};
constexpr std::string_view kParallelValueOptions[] = {
    "-j", "--jobs", "-P", "--max-procs", "-a", "--arg-file", "-d", "--delimiter", "-E", "--eof", "-I", "-n",
    "--max-args", "-N", "-L", "--max-lines", "-s", "--max-chars", "-S", "--sshlogin", "-C", "--colsep", "--joblog",
    "--results", "--res", "--tmpdir", "--timeout", "--delay", "--workdir", "--wd", "--basefile", "--bf", "--env",
    "--halt", "--retries", "--load", "--memfree", "--tagstring", "--arg-sep", "--sshloginfile", "--slf"};
constexpr std::string_view kNoValueOptions[] = {""};

// Programs that never run their arguments as commands: their later words are data. A program
// that is neither here nor a launcher is read as one that may run them.
constexpr std::string_view kPlainPrograms[] = {
    "echo",    "printf",   "cat",      "tac",     "nl",      "head",     "tail",    "less",     "more",   "wc",
    "ls",      "stat",     "file",     "du",      "df",      "pwd",      "cd",      "grep",     "egrep",  "fgrep",
    "rgrep",   "rg",       "sort",     "uniq",    "cut",     "paste",    "join",    "tr",       "fold",   "fmt",
    "column",  "comm",     "diff",     "cmp",     "sed",     "touch",    "mkdir",   "rmdir",    "rm",     "cp",
    "mv",      "ln",       "chmod",    "chown",   "chgrp",   "truncate", "dd",      "shred",    "unlink", "tee",
    "date",    "sleep",    "true",     "false",   "test",    "[",        "[[",      "expr",     "seq",    "basename",
    "dirname", "realpath", "readlink", "which",   "type",    "whereis",  "whatis",  "man",      "help",   "info",
    "apropos", "whoami",   "id",       "uname",   "hostname", "base64",  "md5sum",  "sha1sum",  "sha256sum",
    "sha512sum", "cksum",  "jq",       "git",     "tar",     "zip",      "unzip",   "gzip",     "gunzip", "xz",
    "bzip2",   "zcat",     "kill",     "pkill",   "killall", "ps",       "export",  "unset",    "declare", "local",
    "readonly", "typeset", "read",     "mkfifo",  "hash",    "shopt",    "set",     "umask",    "wait",   "printenv",
    "locale",  "nproc",    "free",     "uptime",  "mktemp",  "yes",      "od",      "hexdump",  "xxd",    "strings",
    "iconv",   "awk",      "gawk",     "mawk",    "nawk",    "curl",     "wget",    "find",     "alias",  "unalias"};

// More programs named in one command, or more words after them in all, than the guard reads one
// by one: the command is asked about instead.
constexpr std::size_t kMostNamedPrograms = 16;
constexpr std::size_t kMostNamedWords = 65536;

// The variables by which bash reads words (globs, locale), assigned for the rest of the line.
constexpr std::string_view kReadingVariables[] = {"GLOBIGNORE", "GLOBSORT", "BASHOPTS", "POSIXLY_CORRECT",
                                                  "BASH_COMPAT", "LC_ALL", "LC_CTYPE", "LC_COLLATE", "LANG"};

bool listed(Names names, std::string_view word) { return std::ranges::find(names, word) != names.end(); }

std::string base_name(std::string_view word) {
  const auto slash = word.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == word.size()) return std::string(word);
  return std::string(word.substr(slash + 1));
}

// The variable an assignment sets: "NAME=", "NAME+=", and "NAME[...]=", which bash refuses and then
// runs the command after anyway. Empty for another word.
std::string_view assigned_name(std::string_view word) {
  const auto equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0) return {};
  std::string_view name = word.substr(0, equals);
  if (name.ends_with('+')) name.remove_suffix(1);
  if (const auto open = name.find('['); open != std::string_view::npos && name.ends_with(']')) name = name.substr(0, open);
  if (name.empty()) return {};
  const char first = name.front();
  if (!(first == '_' || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return {};
  const bool plain = std::ranges::all_of(name, [](char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  return plain ? name : std::string_view{};
}

bool is_assignment(std::string_view word) { return !assigned_name(word).empty(); }

// Whether one of `names` stands among the words from `from` to `to`.
bool any_listed(const Words& words, std::size_t from, std::size_t to, Names names) {
  for (std::size_t i = from; i < std::min(to, words.size()); ++i)
    if (listed(names, words[i])) return true;
  return false;
}

// The value of a "-c TEXT" / "--command TEXT" / "--command=TEXT" option among the words, also as
// the last letter of a cluster ("-qc TEXT") or followed by its value ("-cTEXT").
std::optional<std::string> command_option(const Words& words, std::size_t from) {
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--command" && i + 1 < words.size()) return words[i + 1];
    if (word.starts_with("--command=")) return word.substr(10);
    if (word.size() < 2 || word.front() != '-' || word.starts_with("--")) continue;
    const auto c = word.find('c');
    if (c == std::string::npos) continue;
    if (c + 1 < word.size()) return word.substr(c + 1);
    if (i + 1 < words.size()) return words[i + 1];
  }
  return std::nullopt;
}

std::string joined(const Words& words, std::size_t from, std::size_t to) {
  std::string line;
  for (std::size_t i = from; i < std::min(to, words.size()); ++i) line += (line.empty() ? "" : " ") + words[i];
  return line;
}

// The index of the first word after the options that start at `at`; an option listed in
// `with_value` takes the next word as its value.
std::size_t after_options(const Words& words, std::size_t at, Names with_value) {
  while (at < words.size()) {
    const std::string& word = words[at];
    if (word == "--") return at + 1;
    if (word.size() < 2 || word.front() != '-') return at;
    at += listed(with_value, word) ? 2 : 1;
  }
  return at;
}

// "sh -c TEXT" / "bash -lc TEXT": the TEXT, when the shell is told to run one.
const std::string* shell_script(const Words& words, std::size_t at) {
  bool script_follows = false;
  for (std::size_t i = at + 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (script_follows && (word.empty() || word.front() != '-')) return &word;
    if (word == "--") {
      if (script_follows && i + 1 < words.size()) return &words[i + 1];
      return nullptr;
    }
    if (word.size() < 2 || word.front() != '-') return nullptr;
    if (!word.starts_with("--") && word.find('c') != std::string::npos) script_follows = true;
  }
  return nullptr;
}

// What a command of a shell's or eval's text takes from the command that runs that text: the
// whole command as its prefix, its redirections and its standard input.
struct Outer {
  Words prefix;
  std::vector<Redirection> redirects;
  bool piped_into = false;
  Words unreadable;       // the words of the outer command the reader cannot read
  bool launched = false;  // the outer program starts it of its own words
  bool elevated = false;  // the outer command runs with raised privileges
  // Started at a word of a program the reader does not know, whose later words were all read
  // from there already.
  bool scanned = false;
};

// What a program runs of its own words: a shell text, or the words from `from` to `to`.
struct Inner {
  std::optional<std::string> text;
  std::size_t from = 0;
  std::size_t to = 0;
};

void add_runs_of_line(std::string_view line, int depth, const Outer& outer, std::vector<ProgramRun>& runs);

bool names_mkfs(std::string_view name) { return name.starts_with("mkfs"); }

// Launchers the reader takes off the front of a command, and programs that run a command of their
// own words or text: a word naming one of these, or a program the tables judge, is read as the
// start of a command wherever a program the reader does not know has it.
bool names_judged_program(std::string_view name) {
  static constexpr std::string_view kJudged[] = {
      "rm",       "rmdir",   "shred",    "unlink",  "dd",      "chmod",   "find",    "git",     "npm",
      "truncate", "mv",      "tar",      "awk",     "gawk",    "mawk",    "nawk",    "tail",    "watch",
      "less",     "more",    "vi",       "vim",     "nvim",    "nano",    "emacs",   "journalctl", "docker",
      "kubectl",  "dmesg",   "nc",       "ncat",    "curl",    "wget",    "env",     "sudo",    "doas",
      "pkexec",   "chroot",  "stdbuf",   "ionice",  "setsid",  "busybox", "nice",    "timeout", "xargs",
      "exec",     "nohup",   "command",  "builtin", "time",    "eval",    "chrt",    "taskset", "flock",
      "setarch",  "linux32", "linux64",  "unshare", "nsenter", "runuser", "su",      "strace",  "ltrace",
      "systemd-run", "firejail", "script", "parallel", "coproc", "perl",  "ruby",    "node",    "nodejs",
      "php",      "lua",     "deno",     "bun",     "fish"};
  return listed(kJudged, name) || listed(kShells, name) || names_mkfs(name) || name.starts_with("python");
}

// What the program runs of its own words, beyond what stands in front of it.
std::vector<Inner> inner_commands_of(const ProgramRun& run, bool scanned, Words& unreadable) {
  const Words& words = run.words;
  const std::string& program = run.program;
  std::vector<Inner> inner;
  if (program == "find") {
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i] != "-exec" && words[i] != "-execdir" && words[i] != "-ok" && words[i] != "-okdir") continue;
      const std::size_t from = ++i;
      while (i < words.size() && words[i] != ";" && words[i] != "+") ++i;
      if (i > from) inner.push_back({std::nullopt, from, i});
    }
    return inner;
  }
  if (program == "watch") {
    // The words joined are a shell's text, or with -x the command itself.
    const std::size_t from = after_options(words, 1, kWatchValueOptions);
    if (from >= words.size()) return inner;
    if (any_listed(words, 1, from, std::array<std::string_view, 2>{"-x", "--exec"})) inner.push_back({std::nullopt, from, words.size()});
    else inner.push_back({joined(words, from, words.size()), 0, 0});
    return inner;
  }
  if (program == "script") {
    if (auto text = command_option(words, 1)) inner.push_back({std::move(*text), 0, 0});
    return inner;
  }
  if (program == "parallel") {
    // The command before ":::" runs in a shell for each argument; without one each argument is a
    // command of its own.
    const std::size_t from = after_options(words, 1, kParallelValueOptions);
    std::size_t to = from;
    while (to < words.size() && !words[to].starts_with(":::") && words[to] != "::::" && !words[to].starts_with("::::"))
      ++to;
    if (to > from) {
      inner.push_back({joined(words, from, to), 0, 0});
    } else {
      for (std::size_t i = to; i < words.size(); ++i)
        if (!words[i].starts_with(":::")) inner.push_back({words[i], 0, 0});
    }
    return inner;
  }
  if (program == "git") {
    // git bisect run CMD, git rebase --exec TEXT, git submodule foreach TEXT.
    const bool rebase = std::ranges::find(words, "rebase") != words.end();
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
      if (words[i] == "bisect" && words[i + 1] == "run" && i + 2 < words.size()) {
        inner.push_back({std::nullopt, i + 2, words.size()});
        break;
      }
      if (words[i] == "foreach") {
        std::size_t from = i + 1;
        while (from < words.size() && words[from].starts_with('-')) ++from;
        if (from < words.size()) inner.push_back({joined(words, from, words.size()), 0, 0});
        break;
      }
      if (rebase && (words[i] == "-x" || words[i] == "--exec")) inner.push_back({words[i + 1], 0, 0});
      else if (rebase && words[i].starts_with("--exec=")) inner.push_back({words[i].substr(7), 0, 0});
    }
    return inner;
  }
  if (scanned || run.program.empty() || listed(kPlainPrograms, program)) return inner;
  // A program the reader does not know may run its arguments.
  std::size_t budget = kMostNamedWords;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!names_judged_program(base_name(words[i]))) continue;
    if (inner.size() == kMostNamedPrograms || words.size() - i > budget) {
      unreadable.push_back(words[i]);
      break;
    }
    budget -= words.size() - i;
    inner.push_back({std::nullopt, i, words.size()});
  }
  return inner;
}

// Each command of its own carries the whole command in front: past a bound the command asks.
std::vector<Inner> inner_commands(const ProgramRun& run, bool scanned, Words& unreadable) {
  std::vector<Inner> inner = inner_commands_of(run, scanned, unreadable);
  if (inner.size() > kMostNamedPrograms) {
    inner.resize(kMostNamedPrograms);
    unreadable.push_back(run.words.front());
  }
  return inner;
}

// Takes the launchers off the front of one command and records what is left; a shell told to
// run a line, and eval, give that line's commands instead.
void add_run(const ShellCommand& command, int depth, const Outer& outer, std::vector<ProgramRun>& runs) {
  Words words = command.words;
  std::vector<WordMarks> marks = command.marks;
  marks.resize(words.size());
  Words prefix = outer.prefix;
  std::vector<Redirection> redirects = outer.redirects;
  redirects.insert(redirects.end(), command.redirects.begin(), command.redirects.end());
  const bool piped_into = outer.piped_into || command.piped_into;
  Words unreadable = outer.unreadable;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (marks[i].unreadable) unreadable.push_back(words[i]);
  for (const auto& redirection : command.redirects)
    if (redirection.unreadable) unreadable.push_back(redirection.target);
  bool elevated = outer.elevated;
  bool launched = outer.launched;
  bool words_from_input = false;
  std::size_t at = 0;
  // The words up to `to` stand in front of the program.
  const auto take = [&](std::size_t to) {
    for (std::size_t i = at; i < std::min(to, words.size()); ++i) prefix.push_back(words[i]);
    at = to;
  };
  // The command from `at` on, as the prefix of the commands of its text.
  const auto as_outer = [&] {
    Outer inner{prefix, redirects, piped_into, unreadable};
    inner.elevated = elevated;
    inner.prefix.insert(inner.prefix.end(), words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
    return inner;
  };
  // Without a command, these start a shell.
  const auto shell_when_empty = [&] {
    if (at >= words.size()) {
      words.emplace_back("sh");
      marks.emplace_back();
    }
  };
  std::optional<std::size_t> launcher_at;  // where the last launcher's words start in `prefix`
  while (at < words.size()) {
    const std::string& word = words[at];
    const std::string name = base_name(word);
    const bool launched_before = launched;
    if (!is_assignment(word)) {
      launched = true;
      launcher_at = prefix.size();
    }
    if (is_assignment(word)) {
      take(at + 1);
    } else if (name == "env") {
      // "env -S 'prog args'" splits its text into the words it runs.
      std::optional<std::string> split;
      std::size_t i = at + 1;
      while (i < words.size()) {
        const std::string& option = words[i];
        if (option == "--") {
          ++i;
          break;
        }
        if ((option == "-S" || option == "--split-string") && i + 1 < words.size()) {
          split = words[i + 1];
          i += 2;
          break;
        }
        if (option.starts_with("--split-string=") || (option.starts_with("-S") && option.size() > 2)) {
          split = option.substr(option.starts_with("-S") ? 2 : 15);
          ++i;
          break;
        }
        if (option.size() < 2 || option.front() != '-') break;
        i += listed(kEnvValueOptions, option) ? 2 : 1;
      }
      take(i);
      if (!split) continue;
      const std::size_t rest = std::min(i, words.size());
      Words split_words;
      std::vector<WordMarks> split_marks;
      for (const auto& part : split_shell_commands(*split)) {
        split_words.insert(split_words.end(), part.words.begin(), part.words.end());
        split_marks.insert(split_marks.end(), part.marks.begin(), part.marks.end());
      }
      for (std::size_t k = 0; k < split_words.size(); ++k)
        if (k < split_marks.size() && split_marks[k].unreadable) unreadable.push_back(split_words[k]);
      split_words.insert(split_words.end(), words.begin() + static_cast<std::ptrdiff_t>(rest), words.end());
      split_marks.insert(split_marks.end(), marks.begin() + static_cast<std::ptrdiff_t>(rest), marks.end());
      words = std::move(split_words);
      marks = std::move(split_marks);
      marks.resize(words.size());
      at = 0;
    } else if (name == "sudo" || name == "doas") {
      elevated = true;
      take(after_options(words, at + 1, kSudoValueOptions));
    } else if (name == "pkexec") {
      elevated = true;
      take(after_options(words, at + 1, kPkexecValueOptions));
    } else if (name == "chroot") {
      // Only root may change the root folder; the first word after the options is the new root.
      elevated = true;
      take(after_options(words, at + 1, kChrootValueOptions) + 1);
      shell_when_empty();
    } else if (name == "runuser" || name == "su") {
      // Only root may run as another user without a password. "runuser -u USER" runs the words
      // after the options; otherwise the words after the user go to that user's shell, where
      // "-c TEXT" runs.
      elevated = true;
      const std::size_t options_end = after_options(words, at + 1, kRunuserValueOptions);
      if (name == "runuser" && any_listed(words, at + 1, options_end, std::array<std::string_view, 2>{"-u", "--user"})) {
        take(options_end);
        continue;
      }
      if (auto text = command_option(words, at + 1)) {
        add_runs_of_line(*text, depth + 1, as_outer(), runs);
        return;
      }
      launched = launched_before;
      break;
    } else if (name == "chrt" || name == "taskset") {
      // A priority or CPU mask comes before the command; with -p they change a running process.
      const std::size_t options_end = after_options(words, at + 1, name == "chrt" ? Names(kChrtValueOptions) : Names(kNoValueOptions));
      if (any_listed(words, at + 1, options_end, name == "chrt" ? Names(kChrtNoCommand) : Names(kTasksetNoCommand))) {
        launched = launched_before;
        break;
      }
      take(options_end + 1);
    } else if (name == "flock") {
      // flock [options] FILE COMMAND..., or FILE -c TEXT run by a shell.
      std::size_t options_end = at + 1;
      std::optional<std::string> text;
      while (options_end < words.size() && words[options_end].starts_with('-') && words[options_end] != "--") {
        const std::string& option = words[options_end];
        if ((option == "-c" || option == "--command") && options_end + 1 < words.size()) text = words[options_end + 1];
        else if (option.starts_with("--command=")) text = option.substr(10);
        const bool value = option == "-c" || option == "--command" || listed(kFlockValueOptions, option);
        options_end += value ? 2 : 1;
      }
      if (options_end < words.size() && words[options_end] == "--") ++options_end;
      const std::size_t after_file = options_end + 1;
      if (!text && after_file + 1 < words.size() && (words[after_file] == "-c" || words[after_file] == "--command"))
        text = words[after_file + 1];
      if (text) {
        add_runs_of_line(*text, depth + 1, as_outer(), runs);
        return;
      }
      take(after_file);
    } else if (name == "setarch" || name == "linux32" || name == "linux64") {
      std::size_t from = at + 1;
      if (name == "setarch" && from < words.size() && !words[from].starts_with('-')) ++from;  // the architecture
      take(after_options(words, from, kNoValueOptions));
      shell_when_empty();
    } else if (name == "unshare" || name == "nsenter" || name == "firejail") {
      take(after_options(words, at + 1,
                         name == "unshare"   ? Names(kUnshareValueOptions)
                         : name == "nsenter" ? Names(kNsenterValueOptions)
                                             : Names(kNoValueOptions)));
      shell_when_empty();
    } else if (name == "strace" || name == "ltrace") {
      take(after_options(words, at + 1, name == "strace" ? Names(kStraceValueOptions) : Names(kLtraceValueOptions)));
    } else if (name == "systemd-run") {
      take(after_options(words, at + 1, kSystemdRunValueOptions));
    } else if (name == "coproc") {
      take(at + 1);
    } else if (name == "stdbuf") {
      take(after_options(words, at + 1, kStdbufValueOptions));
    } else if (name == "ionice") {
      take(after_options(words, at + 1, kIoniceValueOptions));
    } else if (name == "setsid") {
      take(after_options(words, at + 1, kNoValueOptions));
    } else if (name == "busybox" && at + 1 < words.size() && !words[at + 1].starts_with('-')) {
      take(at + 1);  // the applet named next
    } else if (name == "nice") {
      take(after_options(words, at + 1, kNiceValueOptions));
    } else if (name == "timeout") {
      take(after_options(words, at + 1, kTimeoutValueOptions) + 1);  // the duration
    } else if (name == "xargs") {
      words_from_input = true;
      take(after_options(words, at + 1, kXargsValueOptions));
    } else if (name == "exec") {
      take(after_options(words, at + 1, kExecValueOptions));
    } else if (name == "nohup" || name == "command" || name == "builtin" || name == "time") {
      take(after_options(words, at + 1, kNoValueOptions));
    } else if (name == "eval" && depth < kDeepestShell) {
      add_runs_of_line(joined(words, at + 1, words.size()), depth + 1, as_outer(), runs);
      return;
    } else if (listed(kShells, name) && depth < kDeepestShell) {
      const std::string* script = shell_script(words, at);
      if (script) {
        add_runs_of_line(*script, depth + 1, as_outer(), runs);
        return;
      }
      // A shell reading a here-document or here-string runs its text; the shell is kept as
      // well, as the program the text goes to.
      for (const auto& redirection : command.redirects) {
        if (redirection.op == "<<<") add_runs_of_line(redirection.target, depth + 1, as_outer(), runs);
        else if (feeds_text(redirection)) add_runs_of_line(redirection.body, depth + 1, as_outer(), runs);
      }
      launched = launched_before;
      break;
    } else {
      launched = launched_before;
      break;
    }
  }
  std::string program;
  if (at < words.size()) {
    program = base_name(words[at]);
  } else {
    // Nothing after the assignments and launchers: they are the command ("X=1" changes what the
    // next commands see, "env" alone prints the environment). Assignments alone run no program.
    const std::size_t own = launcher_at.value_or(outer.prefix.size());
    if (own >= prefix.size()) return;
    words.assign(prefix.begin() + static_cast<std::ptrdiff_t>(own), prefix.end());
    marks.assign(words.size(), WordMarks{false, true});
    prefix.resize(own);
    at = 0;
    if (launcher_at) program = base_name(words.front());
  }
  ProgramRun run;
  run.program = std::move(program);
  run.words.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
  run.marks.assign(marks.begin() + static_cast<std::ptrdiff_t>(at), marks.end());
  run.prefix = std::move(prefix);
  run.in_text = !outer.prefix.empty();
  run.redirects = std::move(redirects);
  run.piped_into = piped_into;
  run.elevated = elevated;
  run.launched = launched;
  run.words_from_input = words_from_input;
  run.unreadable_expansion = command.unreadable_expansion;
  run.fed_text = std::ranges::any_of(run.redirects, feeds_text);
  const std::vector<Inner> inner =
      depth < kDeepestShell ? inner_commands(run, outer.scanned, unreadable) : std::vector<Inner>{};
  run.unreadable_words = std::move(unreadable);
  if (inner.empty()) {
    runs.push_back(std::move(run));
    return;
  }
  // What the program runs of its own words is a program of its own, with the whole command in
  // front; one the program starts counts as launched, as through a launcher.
  const bool known = listed(kPlainPrograms, run.program) || run.program == "watch" || run.program == "script" ||
                     run.program == "parallel";
  Outer found{run.prefix, run.redirects, run.piped_into, run.unreadable_words, run.program != "find", run.elevated,
              !known};
  found.prefix.insert(found.prefix.end(), run.words.begin(), run.words.end());
  const Words found_words = run.words;
  const std::vector<WordMarks> found_marks = run.marks;
  runs.push_back(std::move(run));
  for (const auto& part : inner) {
    if (part.text) {
      add_runs_of_line(*part.text, depth + 1, found, runs);
      continue;
    }
    ShellCommand command_of_words;
    command_of_words.words.assign(found_words.begin() + static_cast<std::ptrdiff_t>(part.from),
                                  found_words.begin() + static_cast<std::ptrdiff_t>(part.to));
    command_of_words.marks.assign(found_marks.begin() + static_cast<std::ptrdiff_t>(part.from),
                                  found_marks.begin() + static_cast<std::ptrdiff_t>(part.to));
    command_of_words.unreadable_expansion = command.unreadable_expansion;
    add_run(command_of_words, depth + 1, found, runs);
  }
}

// A command after which bash reads the line's words otherwise than the reader: it sets the
// shell's options of globs, braces and assignments, a variable they are read by, or sources a file
// that may do either.
bool changes_reading(const ProgramRun& run) {
  const Words& words = run.words;
  const auto sets_variable = [](const std::string& word) { return listed(kReadingVariables, assigned_name(word)); };
  if (run.program.empty() || run.program == "export" || run.program == "declare" || run.program == "typeset" ||
      run.program == "local" || run.program == "readonly")
    return std::ranges::any_of(words, sets_variable);
  if (run.program == "source" || run.program == ".") return true;
  const auto options = [&](auto&& test) {
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (word == "--" || word == "-" || word.size() < 2 || (word.front() != '-' && word.front() != '+')) continue;
      if (test(std::string_view(word).substr(1), i)) return true;
    }
    return false;
  };
  if (run.program == "shopt")
    return options([](std::string_view letters, std::size_t) { return letters.find_first_of("su") != letters.npos; });
  if (run.program == "set") {
    static constexpr std::string_view kReadingOptions[] = {"noglob", "braceexpand", "keyword", "posix"};
    return options([&](std::string_view letters, std::size_t i) {
      if (letters.find_first_of("fBk") != letters.npos) return true;
      return letters.ends_with('o') && i + 1 < words.size() && listed(kReadingOptions, words[i + 1]);
    });
  }
  return false;
}

void add_runs_of_line(std::string_view line, int depth, const Outer& outer, std::vector<ProgramRun>& runs) {
  const std::size_t first = runs.size();
  for (const auto& command : split_shell_commands(line)) add_run(command, depth, outer, runs);
  const auto mine = std::span(runs).subspan(first);
  if (std::ranges::none_of(mine, changes_reading)) return;
  // Each command of the line is then read by a word that expands, or by its program.
  for (auto& run : mine) {
    const auto expands = std::ranges::find_if(run.marks, [](const WordMarks& m) { return m.expands; });
    run.unreadable_words.push_back(expands == run.marks.end() ? run.words.front()
                                                             : run.words[static_cast<std::size_t>(expands - run.marks.begin())]);
  }
}

// The tool takes its extra arguments as words of their own: quoted, they stay so on the line.
std::string single_quoted(std::string_view word) {
  std::string text = "'";
  for (char c : word) {
    if (c == '\'') text += "'\\''";
    else text += c;
  }
  return text + "'";
}

std::string text_at(const nlohmann::json& args, const char* key) {
  if (auto found = args.find(key); found != args.end() && found->is_string()) return found->get<std::string>();
  return {};
}

}  // namespace

std::vector<ProgramRun> programs_of_line(std::string_view line) {
  std::vector<ProgramRun> runs;
  add_runs_of_line(line, 0, {}, runs);
  return runs;
}

CallReading read_tool_call(std::string_view tool_name, std::string_view arguments) {
  CallReading reading;
  const auto args = nlohmann::json::parse(arguments, nullptr, false);
  if (!args.is_object()) {
    if (tool_name == "execute_command" || tool_name == "verify_build_or_test") {
      reading.runs = programs_of_line(arguments);
      reading.texts.emplace_back(arguments);
    }
    return reading;
  }
  if (tool_name == "execute_command") {
    std::string line = text_at(args, "command");
    std::string plain = line;
    if (auto list = args.find("args"); list != args.end() && list->is_array()) {
      for (const auto& item : *list) {
        if (!item.is_string()) continue;
        line += " " + single_quoted(item.get<std::string>());
        plain += " " + item.get<std::string>();
      }
    }
    reading.runs = programs_of_line(line);
    reading.texts.push_back(std::move(plain));
  } else if (tool_name == "verify_build_or_test") {
    reading.texts.push_back(text_at(args, "command"));
    reading.runs = programs_of_line(reading.texts.back());
  } else if (tool_name == "execute_code") {
    std::string language = text_at(args, "language");
    if (language.empty()) language = "python";
    reading.texts.push_back(text_at(args, "code"));
    if (listed(kShellLanguages, language)) reading.runs = programs_of_line(reading.texts.back());
    else reading.language = std::move(language);
  } else if (tool_name == "create_build_script") {
    reading.language = text_at(args, "platform");
  }
  return reading;
}

}  // namespace kestrune::commands::permissions
