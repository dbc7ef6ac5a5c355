#include "tool_shell_exec/wrapped_programs.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "tool_error/unicode_case.h"

namespace tool_shell_exec {
namespace {

using Words = std::vector<std::string>;
using Args = std::span<const std::string>;

bool one_of(std::string_view word, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

// The words from `first` on; nothing when `first` is past the end.
Words rest_from(Args args, std::size_t first) {
  if (first >= args.size()) return {};
  return Words(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
}

Words shell() { return {"sh"}; }

// env [options] [NAME=VALUE]... [command [args]]
std::vector<Words> env_commands(Args args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return {rest_from(args, i + 1)};
    if (one_of(word, {"-u", "--unset", "-C", "--chdir"})) {
      ++i;
      continue;
    }
    if (one_of(word, {"-S", "--split-string"})) {
      if (i + 1 < args.size()) return {tool_error::split_unicode_whitespace(args[i + 1])};
      return {};
    }
    if (word.starts_with("--split-string=")) return {tool_error::split_unicode_whitespace(word.substr(15))};
    if (word.starts_with("-S") && word.size() > 2) return {tool_error::split_unicode_whitespace(word.substr(2))};
    if (word.starts_with("-")) continue;
    if (word.find('=') != std::string::npos) continue;
    return {rest_from(args, i)};
  }
  return {};
}

// xargs [options] [command [initial-arguments]]; without a command it runs echo.
std::vector<Words> xargs_commands(Args args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return {rest_from(args, i + 1)};
    if (one_of(word, {"-a", "-d", "-E", "-I", "-L", "-n", "-P", "-s", "--arg-file", "--delimiter",
                      "--max-lines", "--max-args", "--max-procs", "--max-chars", "--process-slot-var"})) {
      ++i;
      continue;
    }
    if (word.starts_with("-")) continue;
    return {rest_from(args, i)};
  }
  return {{"echo"}};
}

// find ... -exec command ... {;|+}; -delete removes as rm would.
std::vector<Words> find_commands(Args args) {
  std::vector<Words> commands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-delete") {
      commands.push_back({"rm"});
    } else if (one_of(args[i], {"-exec", "-execdir", "-ok", "-okdir"})) {
      Words command;
      for (++i; i < args.size() && args[i] != ";" && args[i] != "+"; ++i) command.push_back(args[i]);
      commands.push_back(command.empty() ? Words{""} : command);
    }
  }
  return commands;
}

// npx [options] package-binary [args]; -c runs a shell line.
std::vector<Words> npx_commands(Args args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return {rest_from(args, i + 1)};
    if (one_of(word, {"-c", "--call"}) || word.starts_with("--call=")) return {shell()};
    if (one_of(word, {"-p", "--package"})) {
      ++i;
      continue;
    }
    if (word.starts_with("-")) continue;
    return {rest_from(args, i)};
  }
  return {};
}

// awk runs shell lines through system(), and a program file we do not read may do the same.
std::vector<Words> awk_commands(Args args) {
  for (const auto& word : args)
    if (word.find("system") != std::string::npos || word == "-f" || word.starts_with("--file") ||
        (word.starts_with("-f") && word.size() > 2 && !word.starts_with("-F")) || word == "-E" ||
        word.starts_with("--exec"))
      return {shell()};
  return {};
}

// tar hands these options' values to the shell.
std::vector<Words> tar_commands(Args args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    for (std::string_view option : {"--to-command", "--use-compress-program", "--checkpoint-action", "--info-script",
                                    "--new-volume-script", "--rsh-command"})
      if (word.starts_with(option)) return {shell()};
    if (one_of(word, {"-I", "-F"})) return {shell()};
    // Old-style bundled letters ("xIf") take -I's and -F's argument as well.
    if (i == 0 && !word.starts_with("-") && (word.find('I') != std::string::npos || word.find('F') != std::string::npos))
      return {shell()};
    if (word.starts_with("-") && !word.starts_with("--") &&
        (word.find('I') != std::string::npos || word.find('F') != std::string::npos))
      return {shell()};
  }
  return {};
}

// git's configuration on the command line can name programs (pagers, editors, ssh, hooks), and a
// few transfer options name the remote program.
std::vector<Words> git_commands(Args args) {
  std::size_t i = 0;
  for (; i < args.size() && args[i].starts_with("-"); ++i) {
    const std::string& word = args[i];
    if (word.starts_with("-c") || word.starts_with("--config-env") || word.starts_with("--exec-path=")) return {shell()};
    if (one_of(word, {"-C", "--git-dir", "--work-tree", "--namespace", "--super-prefix"})) ++i;
  }
  const bool clone = i < args.size() && args[i] == "clone";
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.starts_with("--upload-pack") || word.starts_with("--receive-pack") || word.starts_with("--exec") ||
        (clone && word == "-u"))
      return {shell()};
  }
  return {};
}

// rg --pre COMMAND: rg starts the command on every file it searches.
std::vector<Words> rg_commands(Args args) {
  std::vector<Words> commands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (word == "--pre" && i + 1 < args.size() && !args[i + 1].empty()) commands.push_back({args[++i]});
    else if (word.starts_with("--pre=") && word.size() > 6) commands.push_back({word.substr(6)});
  }
  return commands;
}

}  // namespace

std::vector<Words> wrapped_commands(const std::string& program, Args arguments) {
  if (program == "env") return env_commands(arguments);
  if (program == "xargs") return xargs_commands(arguments);
  if (program == "find") return find_commands(arguments);
  if (program == "npx") return npx_commands(arguments);
  if (program == "awk") return awk_commands(arguments);
  if (program == "tar") return tar_commands(arguments);
  if (program == "git") return git_commands(arguments);
  if (program == "rg") return rg_commands(arguments);
  return {};
}

}  // namespace tool_shell_exec
