#include "commands/permissions/text_runners.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "base/unicode_case.h"
#include "commands/permissions/command_words.h"
#include "commands/permissions/git_forms.h"
#include "commands/permissions/option_texts.h"
#include "commands/permissions/sed_scripts.h"
#include "commands/permissions/shell_words.h"

namespace kestrune::commands::permissions {
namespace {

using command_words::joined;
using command_words::names_long_option;
using Words = std::vector<std::string>;

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One option of a program whose value is what it runs: the short letter ('\0' for none) and the
// long name ("--eval"; empty for none), taken as getopt takes them: "-E TEXT", "-ETEXT", a
// cluster ending in the letter ("-nE TEXT"), "--eval=TEXT", "--eval TEXT" and any beginning of
// the long name. `value_letters`: the program's other letters that take a value, so that a
// cluster's rest is read as theirs.
struct ValueOption {
  char letter;
  std::string_view long_name;
  std::string_view value_letters;
};

// Every value the option is given, before "--".
Words option_values(const Words& words, std::size_t from, const ValueOption& option) {
  Words values;
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") break;
    if (word.size() < 2 || word.front() != '-') continue;
    if (word.starts_with("--")) {
      if (option.long_name.empty() || !names_long_option(word, option.long_name)) continue;
      const auto equals = word.find('=');
      if (equals != std::string::npos) values.push_back(word.substr(equals + 1));
      else if (i + 1 < words.size()) values.push_back(words[++i]);
      continue;
    }
    for (std::size_t k = 1; k < word.size(); ++k) {
      const char letter = word[k];
      const bool wanted = option.letter != '\0' && letter == option.letter;
      if (!wanted && option.value_letters.find(letter) == std::string_view::npos) continue;
      std::string value = word.substr(k + 1);
      if (value.empty() && i + 1 < words.size()) value = words[++i];
      if (wanted) values.push_back(std::move(value));
      break;
    }
  }
  return values;
}

std::optional<std::string> first_text(const Words& texts, std::string_view runner) {
  if (texts.empty()) return std::nullopt;
  return std::string(runner) + " runs the command text " + in_quotes(texts.front());
}

// A setting of git's whose value is a program or command text git starts (or, for the include
// paths, a file of settings that may name one): section and name without case, any subsection.
bool names_git_program(std::string_view key, std::string_view value) {
  const std::string lower = ascii_lower(key);
  const auto first = lower.find('.');
  const auto last = lower.rfind('.');
  if (first == std::string::npos) return false;
  const std::string section = lower.substr(0, first);
  const std::string name = lower.substr(last + 1);
  const bool sub = first != last;
  if (section == "alias") return value.starts_with('!');
  static constexpr std::pair<std::string_view, std::string_view> kPlain[] = {
      {"core", "pager"},         {"core", "editor"},      {"core", "sshcommand"},    {"core", "fsmonitor"},
      {"core", "hookspath"},     {"core", "askpass"},     {"core", "gitproxy"},      {"diff", "external"},
      {"sequence", "editor"},    {"credential", "helper"}, {"gpg", "program"},      {"interactive", "difffilter"},
      {"web", "browser"},        {"include", "path"},     {"uploadpack", "packobjectshook"}};
  static constexpr std::pair<std::string_view, std::string_view> kWithSubsection[] = {
      {"diff", "command"},  {"diff", "textconv"},  {"filter", "clean"},   {"filter", "smudge"},  {"filter", "process"},
      {"merge", "driver"},  {"credential", "helper"}, {"gpg", "program"}, {"browser", "cmd"},    {"browser", "path"},
      {"difftool", "cmd"},  {"difftool", "path"},  {"mergetool", "cmd"},  {"mergetool", "path"}, {"man", "cmd"},
      {"man", "path"},      {"includeif", "path"}, {"hook", "command"}};
  if (section == "pager") return true;  // pager.<command>: the pager of that command
  const auto in = [&](const auto& table) {
    return std::ranges::any_of(table, [&](const auto& row) { return row.first == section && row.second == name; });
  };
  return sub ? in(kWithSubsection) : in(kPlain);
}

// git config given a key and a value that names a program git runs later.
std::optional<std::string> git_config_risk(const Words& args) {
  static constexpr std::string_view kWithValue[] = {"-f", "--file", "--blob", "--type", "--default", "--comment",
                                                    "--value"};
  static constexpr std::string_view kNoSetting[] = {
      "--get", "--get-all", "--get-regexp", "--get-urlmatch", "--unset", "--unset-all", "-l", "--list",
      "--rename-section", "--remove-section", "-e", "--edit", "--get-color", "--get-colorbool"};
  static constexpr std::string_view kOtherModes[] = {"get", "unset", "list", "rename-section", "remove-section",
                                                     "edit"};
  Words operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (word.size() > 1 && word.front() == '-') {
      const std::string name = word.substr(0, word.find('='));
      if (command_words::listed(kNoSetting, name)) return std::nullopt;
      if (name == word && command_words::listed(kWithValue, name)) ++i;
      continue;
    }
    operands.push_back(word);
  }
  if (!operands.empty() && operands.front() == "set") operands.erase(operands.begin());
  else if (!operands.empty() && command_words::listed(kOtherModes, operands.front())) return std::nullopt;
  if (operands.size() < 2 || !names_git_program(operands[0], operands[1])) return std::nullopt;
  return "git config sets " + in_quotes(operands[0]) + " to " + in_quotes(operands[1]) +
         ", a command text git runs later";
}

std::optional<std::string> git_risk(const ProgramRun& run) {
  const GitLine line = read_git_line(run.words);
  if (line.sub == "filter-branch") {
    static constexpr std::string_view kFilters[] = {"--setup",      "--env-filter",    "--tree-filter",
                                                    "--index-filter", "--parent-filter", "--msg-filter",
                                                    "--commit-filter", "--tag-name-filter"};
    for (std::size_t i = 0; i < line.args.size(); ++i) {
      const std::string& word = line.args[i];
      if (word == "--") break;
      const auto equals = word.find('=');
      if (!command_words::listed(kFilters, word.substr(0, equals))) continue;
      if (equals != std::string::npos) return first_text({word.substr(equals + 1)}, "git filter-branch");
      if (i + 1 < line.args.size()) return first_text({line.args[i + 1]}, "git filter-branch");
    }
  }
  if (line.sub == "config") return git_config_risk(line.args);
  // git grep's pager and git difftool's command, which git hands a shell.
  return first_text(git_option_texts(run.words), "git " + line.sub);
}

// ssh's, scp's and sftp's settings that run a command text on this machine.
std::optional<std::string> ssh_risk(const ProgramRun& run, std::string_view program) {
  const std::string_view letters = program == "ssh" ? "BbcDEeFIiJLlmOoPpQRSWw"
                                   : program == "scp" ? "cDFiJlOoPSX"
                                                      : "BbcDFiJlOoPRSsX";
  for (const auto& setting : option_values(run.words, 1, {'o', {}, letters})) {
    const auto end = setting.find_first_of("= \t");
    const std::string key = ascii_lower(setting.substr(0, end));
    std::string value = end == std::string::npos ? std::string() : setting.substr(end + 1);
    value.erase(0, value.find_first_not_of("= \t"));
    if ((key == "proxycommand" || key == "localcommand" || key == "knownhostscommand") && ascii_lower(value) != "none")
      return std::string(program) + " runs the command text " + in_quotes(value) + " (" + setting.substr(0, end) + ")";
  }
  for (const auto& file : option_values(run.words, 1, {'F', {}, letters}))
    if (file != "none" && file != "/dev/null")
      return std::string(program) + " runs the commands the configuration file " + in_quotes(file) + " may name";
  if (program == "ssh") return std::nullopt;
  const auto others = option_values(run.words, 1, {'S', {}, letters});
  if (others.empty()) return std::nullopt;
  return std::string(program) + " runs the program " + in_quotes(others.front()) + " in the place of ssh";
}

// at and batch run later the commands of their input, or of the file -f names; -l, -d, -r and -c
// only list, remove or print jobs.
std::optional<std::string> at_risk(const ProgramRun& run) {
  constexpr std::string_view kValueLetters = "qft";
  for (std::size_t i = 1; i < run.words.size(); ++i) {
    const std::string& word = run.words[i];
    if (word == "--" || word.size() < 2 || word.front() != '-') break;
    for (std::size_t k = 1; k < word.size(); ++k) {
      if (std::string_view("ldrcV").find(word[k]) != std::string_view::npos) return std::nullopt;
      if (kValueLetters.find(word[k]) != std::string_view::npos) {
        if (k + 1 == word.size()) ++i;
        break;
      }
    }
  }
  const std::string runner = run.program + " runs later ";
  if (auto files = option_values(run.words, 1, {'f', {}, "qt"}); !files.empty())
    return runner + "the commands in " + in_quotes(files.front());
  for (const auto& redirection : run.redirects)
    if (feeds_text(redirection))
      return runner + "the command text " + in_quotes(redirection.op == "<<<" ? redirection.target : redirection.body);
  for (const auto& redirection : run.redirects)
    if (redirection.op.starts_with('<') && redirection.op != "<&")
      return runner + "the commands in " + in_quotes(redirection.target);
  return runner + "the commands of its standard input";
}

}  // namespace

std::optional<std::string> command_text_risk(const ProgramRun& run) {
  if (run.words.empty()) return std::nullopt;
  const std::string program = base::unicode_lower(run.program);
  const Words& words = run.words;
  if (program == "git") return git_risk(run);
  if (program == "sed") return first_text(sed_commands(words).texts, "sed");
  if (program == "zip") {
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (word == "-TT" || names_long_option(word, "--unzip-command")) {
        const auto equals = word.find('=');
        if (equals != std::string::npos) return first_text({word.substr(equals + 1)}, "zip");
        if (i + 1 < words.size()) return first_text({words[i + 1]}, "zip");
      } else if (word.starts_with("-TT")) {
        return first_text({word.substr(3)}, "zip");
      }
    }
    return std::nullopt;
  }
  if (program == "man") {
    if (auto pager = first_text(option_values(words, 1, {'P', "--pager", "CMLmSsepREr"}), "man")) return pager;
    for (const auto& word : words)
      if ((word.starts_with("-H") && word.size() > 2) || (word.starts_with("--html=") && word.size() > 7))
        return first_text({word.substr(word.starts_with("-H") ? 2 : 7)}, "man");
    return std::nullopt;
  }
  if (program == "sg") {
    // sg [-] GROUP [-c] COMMAND...: the rest is handed to /bin/sh -c.
    std::size_t at = 1;
    if (at < words.size() && words[at] == "-") ++at;
    ++at;  // the group
    if (at < words.size() && words[at] == "-c") ++at;
    if (at >= words.size()) return std::nullopt;
    return first_text({joined(words, at, words.size())}, "sg");
  }
  if (program == "at" || program == "batch") return at_risk(run);
  if (program == "make" || program == "gmake") {
    const auto texts = option_values(words, 1, {'E', "--eval", "CfIoW"});
    if (texts.empty()) return std::nullopt;
    return "make runs the makefile text " + in_quotes(texts.front());
  }
  if (program == "npx") return first_text(option_values(words, 1, {'c', "--call", "p"}), "npx");
  if (program == "npm" || program == "pnpm") {
    const auto sub =
        std::ranges::find_if(words.begin() + 1, words.end(), [](const std::string& w) { return !w.starts_with('-'); });
    if (sub != words.end() && (*sub == "exec" || *sub == "x" || *sub == "dlx"))
      return first_text(option_values(words, static_cast<std::size_t>(sub - words.begin()) + 1, {'c', "--call", "p"}),
                        program + " " + *sub);
    return std::nullopt;
  }
  if (program == "rsync") {
    for (const auto& word : run.prefix)
      if (command_words::assigned_name(word) == "RSYNC_RSH")
        return first_text({word.substr(word.find('=') + 1)}, "rsync");
    return first_text(option_values(words, 1, {'e', "--rsh", "BfTM@"}), "rsync");
  }
  if (program == "ssh" || program == "scp" || program == "sftp") return ssh_risk(run, program);
  if (program == "expect") {
    const auto code = option_values(words, 1, {'c', {}, "fD"});
    if (code.empty()) return std::nullopt;
    return "expect runs the code " + in_quotes(code.front());
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::permissions
