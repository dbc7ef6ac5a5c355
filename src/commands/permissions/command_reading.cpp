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
constexpr std::string_view kNoValueOptions[] = {""};

bool listed(Names names, std::string_view word) { return std::ranges::find(names, word) != names.end(); }

std::string base_name(std::string_view word) {
  const auto slash = word.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == word.size()) return std::string(word);
  return std::string(word.substr(slash + 1));
}

bool is_assignment(std::string_view word) {
  const auto equals = word.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  const char first = word.front();
  if (!(first == '_' || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return false;
  return std::ranges::all_of(word.substr(0, equals), [](char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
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
};

void add_runs_of_line(std::string_view line, int depth, const Outer& outer, std::vector<ProgramRun>& runs);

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
  bool elevated = false;
  bool launched = false;
  bool words_from_input = false;
  std::size_t at = 0;
  // The words up to `to` stand in front of the program.
  const auto take = [&](std::size_t to) {
    for (std::size_t i = at; i < std::min(to, words.size()); ++i) prefix.push_back(words[i]);
    at = to;
  };
  // The command from `at` on, as the prefix of the commands of its text.
  const auto as_outer = [&] {
    Outer inner{prefix, redirects, piped_into};
    inner.prefix.insert(inner.prefix.end(), words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
    return inner;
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
      if (at >= words.size()) {
        words.emplace_back("sh");  // chroot without a command runs a shell
        marks.emplace_back();
      }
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
      std::string line;
      for (std::size_t i = at + 1; i < words.size(); ++i) line += (line.empty() ? "" : " ") + words[i];
      add_runs_of_line(line, depth + 1, as_outer(), runs);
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
  const bool find = run.program == "find";
  if (!find || depth >= kDeepestShell) {
    runs.push_back(std::move(run));
    return;
  }
  // find's -exec commands run as programs of their own, with the whole find command in front.
  Outer found{run.prefix, run.redirects, run.piped_into};
  found.prefix.insert(found.prefix.end(), run.words.begin(), run.words.end());
  const Words found_words = run.words;
  const std::vector<WordMarks> found_marks = run.marks;
  runs.push_back(std::move(run));
  for (std::size_t i = 1; i < found_words.size(); ++i) {
    if (found_words[i] != "-exec" && found_words[i] != "-execdir" && found_words[i] != "-ok" &&
        found_words[i] != "-okdir")
      continue;
    ShellCommand inner;
    for (++i; i < found_words.size() && found_words[i] != ";" && found_words[i] != "+"; ++i) {
      inner.words.push_back(found_words[i]);
      inner.marks.push_back(found_marks[i]);
    }
    inner.unreadable_expansion = command.unreadable_expansion;
    if (!inner.words.empty()) add_run(inner, depth + 1, found, runs);
  }
}

void add_runs_of_line(std::string_view line, int depth, const Outer& outer, std::vector<ProgramRun>& runs) {
  for (const auto& command : split_shell_commands(line)) add_run(command, depth, outer, runs);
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
