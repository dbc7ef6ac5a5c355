#include "commands/permissions/option_texts.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace kestrune::commands::permissions {
namespace {

// Where git's subcommand stands, after its own options.
std::size_t git_subcommand(const OptionWords& words) {
  static constexpr std::string_view kWithValue[] = {"-C", "-c", "--git-dir", "--work-tree", "--namespace",
                                                    "--super-prefix", "--config-env"};
  std::size_t i = 1;
  while (i < words.size() && words[i].size() > 1 && words[i].front() == '-' && words[i] != "--")
    i += std::ranges::find(kWithValue, words[i]) != std::end(kWithValue) ? 2 : 1;
  return i;
}

// "--NAME" given as a beginning of `full` of at least `shortest` letters, as git and gdb take it.
bool abbreviates(std::string_view name, std::string_view full, std::size_t shortest) {
  return name.size() >= shortest && full.starts_with(name);
}

// An option of a git subcommand whose value is a command line git hands a shell, and what the
// reader needs of the subcommand's other options to step over their values.
struct CommandOption {
  std::string_view long_name;  // without its "--"
  char letter;
  bool attached_only;  // its value is optional: only "--NAME=VALUE" or "-LVALUE" give one
  std::span<const std::string_view> long_with_value;  // other long options taking the next word
  std::string_view letters_with_value;                 // other letters doing so
};

// git grep: -O / --open-files-in-pager name the pager it hands the files to, run by a shell.
constexpr std::string_view kGrepLongWithValue[] = {"--max-depth",    "--threads",        "--context",
                                                   "--after-context", "--before-context", "--max-count"};
constexpr CommandOption kGrepPager{"open-files-in-pager", 'O', true, kGrepLongWithValue, "efABCm"};
// git difftool: -x / --extcmd name the command it runs on each pair of files, by a shell.
constexpr std::string_view kDifftoolLongWithValue[] = {"--tool", "--rotate-to", "--skip-to"};
constexpr CommandOption kDifftoolCommand{"extcmd", 'x', false, kDifftoolLongWithValue, "t"};

// The values `option` is given in the subcommand's words from `from` on.
void option_commands(const OptionWords& words, std::size_t from, const CommandOption& option,
                     std::vector<std::string>& texts) {
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") return;
    if (word.starts_with("--")) {
      const auto equals = word.find('=');
      const std::string_view name = std::string_view(word).substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      if (abbreviates(name, option.long_name, 2)) {
        if (equals != std::string::npos) texts.push_back(word.substr(equals + 1));
        else if (!option.attached_only && i + 1 < words.size()) texts.push_back(words[++i]);
      } else if (equals == std::string::npos && std::ranges::find(option.long_with_value, word) != option.long_with_value.end()) {
        ++i;
      }
      continue;
    }
    if (word.size() < 2 || word.front() != '-') continue;
    for (std::size_t k = 1; k < word.size(); ++k) {
      const char letter = word[k];
      if (letter == option.letter) {
        std::string value = word.substr(k + 1);
        if (value.empty() && !option.attached_only && i + 1 < words.size()) value = words[++i];
        if (!value.empty() || !option.attached_only) texts.push_back(std::move(value));
        break;
      }
      if (option.letters_with_value.find(letter) != std::string_view::npos) {
        if (k + 1 == word.size()) ++i;  // the value is the next word
        break;
      }
    }
  }
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string python_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// One gdb command: the shell text it runs ("shell", "!", "pipe", "make"), its Python code as a
// Python command line; `unreadable` when a pipe's own delimiter hides where the shell text starts.
// "run", "start" and the arguments "set args" gives them start the program through a shell
// ("exec PROGRAM ARGS"): read with each word of gdb's line that may be the program.
void gdb_command(std::string_view command, const OptionWords& programs, std::vector<std::string>& texts,
                 bool& unreadable) {
  command = trimmed(command);
  if (command.starts_with('!')) {
    texts.emplace_back(command.substr(1));
    return;
  }
  if (command.starts_with('|')) {
    const auto bar = command.find('|', 1);
    if (trimmed(command.substr(1)).starts_with("-d")) unreadable = true;
    else if (bar != std::string_view::npos) texts.emplace_back(command.substr(bar + 1));
    return;
  }
  std::size_t end = 0;
  while (end < command.size() && command[end] != ' ' && command[end] != '\t') ++end;
  const std::string_view name = command.substr(0, end);
  const std::string_view rest = trimmed(command.substr(end));
  const auto starts_program = [&](std::string_view arguments) {
    texts.emplace_back(arguments);
    for (const auto& program : programs) texts.push_back("exec " + program + " " + std::string(arguments));
  };
  if (name == "she" || name == "shel" || name == "shell") {
    texts.emplace_back(rest);
  } else if (name == "r" || name == "ru" || name == "run" || name == "start" || name == "starti") {
    if (!rest.empty()) starts_program(rest);
  } else if (name == "set" && (rest.starts_with("args ") || rest.starts_with("args\t"))) {
    starts_program(trimmed(rest.substr(4)));
  } else if (name == "set" && rest.starts_with("exec-wrapper")) {
    texts.emplace_back(trimmed(rest.substr(12)));
  } else if (name == "pipe") {
    const auto bar = rest.find('|');
    if (rest.starts_with("-d")) unreadable = true;
    else if (bar != std::string_view::npos) texts.emplace_back(rest.substr(bar + 1));
  } else if (name == "make") {
    texts.push_back("make " + std::string(rest));
  } else if (name == "python" || name == "py" || name == "python-interactive" || name == "pi") {
    if (!rest.empty()) texts.push_back("python3 -c " + python_quoted(rest));
  }
}

}  // namespace

std::vector<std::string> git_option_texts(const OptionWords& words) {
  std::vector<std::string> texts;
  const std::size_t sub = git_subcommand(words);
  if (sub >= words.size()) return texts;
  if (words[sub] == "grep") option_commands(words, sub + 1, kGrepPager, texts);
  else if (words[sub] == "difftool") option_commands(words, sub + 1, kDifftoolCommand, texts);
  return texts;
}

std::vector<std::string> gdb_texts(const OptionWords& words, OptionWords& unreadable) {
  std::vector<std::string> texts;
  // The words that may name the program: those that are no option, and the one after --args.
  OptionWords programs;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--args" || words[i] == "-args") {
      if (i + 1 < words.size()) programs.push_back(words[i + 1]);
      break;
    }
    if (words[i].empty() || words[i].front() != '-') programs.push_back(words[i]);
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--" || word == "--args" || word == "-args") break;
    if (word.size() < 2 || word.front() != '-') continue;
    std::string_view option = std::string_view(word).substr(word.starts_with("--") ? 2 : 1);
    const auto equals = option.find('=');
    const std::string_view name = option.substr(0, equals);
    const bool runs = name == "ex" || name == "iex" || abbreviates(name, "eval-command", 2) ||
                      abbreviates(name, "init-eval-command", 6);
    const bool reads_file = name == "x" || name == "ix" || abbreviates(name, "command", 3) ||
                            abbreviates(name, "init-command", 6);
    if (!runs && !reads_file) continue;
    std::string value;
    if (equals != std::string_view::npos) value = option.substr(equals + 1);
    else if (i + 1 < words.size()) value = words[++i];
    if (reads_file) {
      unreadable.push_back(word);  // gdb's commands are in a file the line does not show
      continue;
    }
    bool hidden = false;
    gdb_command(value, programs, texts, hidden);
    if (hidden) unreadable.push_back(value);
  }
  return texts;
}

std::vector<std::string> alias_texts(const OptionWords& words) {
  std::vector<std::string> texts;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const auto equals = words[i].find('=');
    if (equals != std::string::npos && equals > 0) texts.push_back(words[i].substr(equals + 1));
  }
  return texts;
}

}  // namespace kestrune::commands::permissions
