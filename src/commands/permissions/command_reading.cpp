#include "commands/permissions/command_reading.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "base/shell_quoting.h"
#include "commands/permissions/command_words.h"
#include "commands/permissions/own_commands.h"
#include "commands/permissions/shell_words.h"
#include "tool_shell_exec/shell_guard.h"

namespace kestrune::commands::permissions {
namespace {

using command_words::after_options;
using command_words::any_listed;
using command_words::assigned_name;
using command_words::base_name;
using command_words::command_option;
using command_words::is_assignment;
using command_words::joined;
using command_words::kNoValueOptions;
using command_words::kShells;
using command_words::listed;
using command_words::Names;
using Words = std::vector<std::string>;

// Shells inside shells inside shells are no honest command line; past this depth the shell
// itself is what the guard sees.
constexpr int kDeepestShell = 8;

constexpr std::string_view kShellLanguages[] = {"bash", "sh", "shell", "zsh"};

// The variables naming a file a shell runs when it starts: bash's without a terminal, sh's with one.
constexpr std::string_view kStartupVariables[] = {"BASH_ENV", "ENV"};
// The prompts bash expands as it shows them (PS4 before each line -x traces), substitutions
// included; and the command text it runs before each prompt.
constexpr std::string_view kPromptVariables[] = {"PS0", "PS1", "PS2", "PS4"};
constexpr std::string_view kPromptCommand = "PROMPT_COMMAND";
// The variables whose text git hands a shell as a command when it runs: its external diff, its
// editors and its ssh (its pagers run only on a terminal, which the tools' commands have not).
constexpr std::string_view kGitCommandVariables[] = {"GIT_EXTERNAL_DIFF", "GIT_EDITOR", "GIT_SEQUENCE_EDITOR",
                                                     "GIT_SSH_COMMAND", "EDITOR", "VISUAL"};
// The builtins that set a variable for the commands started after them.
constexpr std::string_view kExporting[] = {"export", "declare", "typeset", "readonly", "local"};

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
  // The command of the line that starts it, as written (see ProgramRun).
  Words written;
  bool written_literal = false;
  std::optional<ProgramRun::HandedText> handed;
  // Words find runs with -exec, -execdir, -ok or -okdir.
  bool find_exec = false;
  std::string unmodelled;  // see ProgramRun
  Words assigned;          // see ProgramRun
};

void add_runs_of_line(std::string_view line, int depth, const Outer& outer, std::vector<ProgramRun>& runs);

// The words GNU env makes of an -S text holding neither "\\" nor "$": split on blanks (vertical
// tab, form feed and carriage return too) outside quotes, single and double quotes taken off,
// no operator, expansion or redirection of a shell's; a "#" starting a word ends the text. Each
// with whether quotes made it. Nothing when a quote is left open (env then runs nothing).
std::optional<std::vector<std::pair<std::string, bool>>> env_split(std::string_view text) {
  std::vector<std::pair<std::string, bool>> words;
  bool single = false;
  bool dquote = false;
  bool between = true;  // the next character starts a word
  const auto start = [&] {
    if (between) words.emplace_back();
    between = false;
  };
  for (const char c : text) {
    if ((c == '\'' && !dquote) || (c == '"' && !single)) {
      (c == '\'' ? single : dquote) = !(c == '\'' ? single : dquote);
      start();
      words.back().second = true;
    } else if (!single && !dquote && std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos) {
      between = true;
    } else if (c == '#' && between) {
      break;
    } else {
      start();
      words.back().first += c;
    }
  }
  if (single || dquote) return std::nullopt;
  return words;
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
  // Named as the command of the line that starts it: a command of a text by the command that
  // carries the text, once, not with the text's words after it.
  const Words written = outer.written.empty() ? command.words : outer.written;
  const bool written_literal =
      outer.written.empty() ? !command.marks.empty() && command.marks.front().literal : outer.written_literal;
  std::optional<ProgramRun::HandedText> handed = outer.handed;
  const std::string unmodelled = outer.unmodelled.empty() ? command.unmodelled : outer.unmodelled;
  Words front_assignments = outer.assigned;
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
    inner.written = written;
    inner.written_literal = written_literal;
    inner.handed = handed;
    inner.unmodelled = unmodelled;
    inner.assigned = front_assignments;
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
  // The command from `at` on as the program `program`, with what stands in front of it.
  const auto run_from_here = [&](std::string program) {
    ProgramRun run;
    run.program = std::move(program);
    run.words.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
    run.marks.assign(marks.begin() + static_cast<std::ptrdiff_t>(at), marks.end());
    run.prefix = prefix;
    run.in_text = !outer.prefix.empty();
    run.redirects = redirects;
    run.piped_into = piped_into;
    run.elevated = elevated;
    run.launched = launched;
    run.written = written;
    run.written_literal = written_literal;
    run.handed_text = handed;
    run.unmodelled = unmodelled;
    run.assigned = front_assignments;
    return run;
  };
  std::optional<std::size_t> launcher_at;  // where the last launcher's words start in `prefix`
  // The values of BASH_ENV and ENV given to the command: a shell expands them and runs the file
  // they name before anything else.
  Words startup_values;
  const auto startup_files = [&] {
    for (const auto& value : startup_values)
      for (const auto& part : split_expanded_text(value)) add_run(part, depth + 1, as_outer(), runs);
    ProgramRun shell = run_from_here(base_name(words[at]));
    shell.runs_startup_file = true;
    shell.unreadable_words = unreadable;
    runs.push_back(std::move(shell));
  };
  while (at < words.size()) {
    const std::string& word = words[at];
    const std::string name = base_name(word);
    const bool launched_before = launched;
    if (!is_assignment(word)) {
      launched = true;
      launcher_at = prefix.size();
    }
    if (is_assignment(word)) {
      const std::string_view assigned = assigned_name(word);
      const std::string value = word.substr(base::assigned_name_length(word));
      if (listed(kStartupVariables, assigned)) startup_values.push_back(value);
      front_assignments.push_back(word);
      take(at + 1);
      if (listed(kPromptVariables, assigned))
        for (const auto& part : split_expanded_text(value)) add_run(part, depth + 1, as_outer(), runs);
      if ((assigned == kPromptCommand || listed(kGitCommandVariables, assigned)) && depth < kDeepestShell)
        add_runs_of_line(value, depth + 1, as_outer(), runs);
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
      if (!handed) handed = ProgramRun::HandedText{"env", *split};
      const std::size_t rest = std::min(i, words.size());
      Words split_words;
      std::vector<WordMarks> split_marks;
      // env's own escapes ("\\_" is a blank, "\\c" ends the text, quotes take escapes) and its
      // "${NAME}" are not read here: a text with either, or a quote left open, is asked about.
      auto env_words = split->find_first_of("\\$") == std::string::npos ? env_split(*split) : std::nullopt;
      if (env_words) {
        for (auto& [word, quoted] : *env_words) {
          split_words.push_back(std::move(word));
          split_marks.push_back(WordMarks{quoted, false, false, true});
        }
      } else {
        for (const auto& part : split_shell_commands(*split)) {
          split_words.insert(split_words.end(), part.words.begin(), part.words.end());
          split_marks.insert(split_marks.end(), part.marks.begin(), part.marks.end());
        }
        for (const auto& word : split_words) unreadable.push_back(word);
      }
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
      if (!startup_values.empty()) startup_files();
      const std::string* script = shell_script(words, at);
      if (script) {
        // A shell started by find or xargs runs the text on the names they add.
        if (!handed && (words_from_input || outer.find_exec))
          handed = ProgramRun::HandedText{words_from_input ? "xargs" : "find", *script};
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
    // Assignments alone set the shell's variables; they stand in front of no program.
    if (!launcher_at) front_assignments.resize(outer.assigned.size());
    at = 0;
    if (launcher_at) program = base_name(words.front());
  }
  ProgramRun run = run_from_here(std::move(program));
  run.words_from_input = words_from_input;
  // Past the depth the shells are read to, the shell itself carries the startup file.
  run.runs_startup_file = !startup_values.empty() && listed(kShells, run.program) && depth >= kDeepestShell;
  run.unreadable_expansion = command.unreadable_expansion;
  run.arithmetic = command.arithmetic;
  run.fed_text = std::ranges::any_of(run.redirects, feeds_text);
  const std::vector<OwnCommand> inner =
      depth < kDeepestShell ? own_commands(run, outer.scanned, unreadable) : std::vector<OwnCommand>{};
  run.unreadable_words = std::move(unreadable);
  if (inner.empty()) {
    runs.push_back(std::move(run));
    return;
  }
  // What the program runs of its own words is a program of its own, with the whole command in
  // front; one the program starts counts as launched, as through a launcher.
  const bool known = is_plain_program(run.program) || run.program == "watch" || run.program == "script" ||
                     run.program == "parallel";
  Outer found{run.prefix, run.redirects, run.piped_into, run.unreadable_words, run.program != "find", run.elevated,
              !known};
  found.prefix.insert(found.prefix.end(), run.words.begin(), run.words.end());
  found.written = run.written;
  found.written_literal = run.written_literal;
  found.handed = run.handed_text;
  found.find_exec = run.program == "find";
  found.unmodelled = run.unmodelled;
  found.assigned = run.assigned;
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

// A shell of the line, or a command of a shell's text.
bool in_shell(const ProgramRun& run) {
  return listed(kShells, run.program) ||
         std::ranges::any_of(run.prefix, [](const std::string& word) { return listed(kShells, base_name(word)); });
}

// "export BASH_ENV=…", "BASH_ENV=…; export BASH_ENV" (or "set -a" before it): the value is
// expanded when a later shell starts, and that shell runs the file it names first.
void add_exported_startup_files(std::size_t first, int depth, std::vector<ProgramRun>& runs) {
  for (std::size_t i = first; i < runs.size(); ++i) {
    const bool assigns = runs[i].program.empty();
    if (!assigns && !listed(kExporting, runs[i].program)) continue;
    Words values;
    bool named = false;
    for (std::size_t k = assigns ? 0 : 1; k < runs[i].words.size(); ++k) {
      const std::string& word = runs[i].words[k];
      if (listed(kStartupVariables, assigned_name(word))) {
        values.push_back(word.substr(word.find('=') + 1));
        named = true;
      } else if (!assigns && listed(kStartupVariables, word)) {
        named = true;
      }
    }
    if (!named) continue;
    if (std::any_of(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, runs.end(), in_shell)) runs[i].runs_startup_file = true;
    Outer outer{runs[i].prefix, runs[i].redirects, runs[i].piped_into, runs[i].unreadable_words};
    outer.prefix.insert(outer.prefix.end(), runs[i].words.begin(), runs[i].words.end());
    outer.written = runs[i].written;
    outer.written_literal = runs[i].written_literal;
    outer.handed = runs[i].handed_text;
    outer.unmodelled = runs[i].unmodelled;
    outer.assigned = runs[i].assigned;
    for (const auto& value : values)
      for (const auto& part : split_expanded_text(value)) add_run(part, depth + 1, outer, runs);
  }
}

void add_runs_of_line(std::string_view line, int depth, const Outer& outer, std::vector<ProgramRun>& runs) {
  const std::size_t first = runs.size();
  for (const auto& command : split_shell_commands(line)) add_run(command, depth, outer, runs);
  if (depth < kDeepestShell) add_exported_startup_files(first, depth, runs);
  const auto mine = std::span(runs).subspan(first);
  if (std::ranges::none_of(mine, changes_reading)) return;
  // Each command of the line is then read by a word that expands, or by its program.
  for (auto& run : mine) {
    const auto expands = std::ranges::find_if(run.marks, [](const WordMarks& m) { return m.expands; });
    run.unreadable_words.push_back(expands == run.marks.end() ? run.words.front()
                                                             : run.words[static_cast<std::size_t>(expands - run.marks.begin())]);
  }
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

std::vector<ProgramRun> programs_of_words(std::vector<std::string> words, const std::vector<bool>& quoted) {
  std::vector<ProgramRun> runs;
  if (words.empty()) return runs;
  ShellCommand command;
  for (std::size_t i = 0; i < words.size(); ++i)
    command.marks.push_back(WordMarks{i < quoted.size() && quoted[i], false, false, true});
  command.words = std::move(words);
  add_run(command, 0, {}, runs);
  return runs;
}

CallReading read_tool_call(std::string_view tool_name, std::string_view arguments, CommandWords words) {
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
    const std::string command = text_at(args, "command");
    std::vector<std::string> extra;
    if (auto list = args.find("args"); list != args.end() && list->is_array())
      for (const auto& item : *list)
        if (item.is_string()) extra.push_back(item.get<std::string>());
    std::string plain = command;
    for (const auto& word : extra) plain += " " + word;
    if (words == CommandWords::shell) {
      std::string line = command;
      // The tool takes its extra arguments as words of their own: quoted, they stay so on the line.
      for (const auto& word : extra) line += " " + base::single_quoted(word);
      reading.runs = programs_of_line(line);
    } else {
      // The shell tool starts the program itself: its words are the tool's, never a shell's reading.
      // A quote left open is the tool's refusal: nothing starts.
      if (auto started = tool_shell_exec::program_words(command, extra)) {
        reading.runs = programs_of_words(std::move(started->words), started->quoted);
        reading.literal = true;
      }
    }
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
