#include "safe_exec/safe_exec.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/utf8.h"
#include "process/child_process.h"
#include "process/program_lookup.h"

namespace kestrune::safe_exec {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBlockedPatterns[] = {";",  "&&", "||", "|",    "`",     "$(", ">&",
                                            "<&", ">>", "<<", "mkfs", "dd if=", "> /dev/", ":(){ :|:& };:"};

constexpr const char* kPassedVariables[] = {"PATH",      "HOME",        "USERPROFILE", "USER",    "LANG",
                                            "LC_ALL",    "TERM",        "SHELL",       "COMSPEC", "CARGO_HOME",
                                            "RUSTUP_HOME", "NVM_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};

std::string joined_allowlist() {
  std::string out;
  for (const auto& name : allowed_programs()) out += (out.empty() ? "" : ", ") + name;
  return out;
}

std::string program_name(std::string_view command) {
  const fs::path path{std::string(command)};
  const std::string last = path.filename().string();
  if (!last.empty() && last != "." && last != ".." && base::is_valid_utf8(last)) return last;
  return std::string(command);
}

// Whether `inner` lies in `root`, component by component.
bool inside(const fs::path& inner, const fs::path& root) {
  auto a = inner.begin();
  for (auto b = root.begin(); b != root.end(); ++b, ++a) {
    if (b->empty()) continue;  // a trailing separator
    if (a == inner.end() || *a != *b) return false;
  }
  return true;
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home ? std::string(home) : std::string();
}

// The texts among the arguments that name files: path-like arguments, a bare "..", and the
// values of options ("-o/x", "--dir=/x", "--dir=..").
std::vector<std::string_view> path_candidates(std::string_view argument) {
  const auto path_like = [](std::string_view text) { return text == ".." || looks_like_path(text); };
  if (argument.starts_with("-")) {
    std::string_view value;
    if (auto equals = argument.find('='); equals != std::string_view::npos) value = argument.substr(equals + 1);
    else if (!argument.starts_with("--") && argument.size() > 2) value = argument.substr(2);
    if (!value.empty() && (value.starts_with("-") ? false : (value == ".." || value.starts_with("~") ||
                                                             value.find('/') != std::string_view::npos)))
      return {value};
    return {};
  }
  if (path_like(argument)) return {argument};
  return {};
}

}  // namespace

const std::vector<std::string>& allowed_programs() {
  static const std::vector<std::string> names = {
      "ls",     "cat",   "head",    "tail",   "find",     "grep",  "wc",    "file",  "which",   "pwd",   "tree",
      "stat",   "diff",  "rg",      "pnpm",   "npm",      "npx",   "node",  "bun",   "cargo",   "rustc", "rustup",
      "python3", "python", "pip3",  "git",    "make",     "cmake", "echo",  "mkdir", "cp",      "mv",    "touch",
      "tar",    "unzip", "date",    "uname",  "whoami",   "prettier", "eslint", "rustfmt"};
  return names;
}

bool looks_like_path(std::string_view argument) {
  if (argument.empty() || argument.starts_with("-")) return false;
  return argument.starts_with("~") || argument.find('/') != std::string_view::npos;
}

std::expected<std::string, std::string> expand_home_path(std::string_view argument, const std::string& sandbox) {
  fs::path candidate;
  if (argument.starts_with("/")) {
    candidate = fs::path(std::string(argument));
  } else if (argument.starts_with("~")) {
    std::string_view rest = argument;
    while (rest.starts_with("~/")) rest.remove_prefix(2);
    while (rest.starts_with("~")) rest.remove_prefix(1);
    candidate = fs::path(home_folder()) / std::string(rest);
  } else {
    candidate = fs::path(sandbox) / std::string(argument);
  }
  std::error_code error;
  fs::path resolved = fs::canonical(candidate, error);
  if (error) {
    std::error_code parent_error;
    const auto last = candidate.filename();
    const auto parent = fs::canonical(candidate.parent_path(), parent_error);
    if (!last.empty() && last != "." && last != ".." && !parent_error) resolved = parent / last;
    else resolved = candidate.lexically_normal();  // ".." still climbs out and is caught below
  }
  std::error_code root_error;
  fs::path root = fs::canonical(sandbox, root_error);
  if (root_error) root = fs::path(sandbox);
  if (inside(resolved, root)) return resolved.string();
  return std::unexpected("Path '" + std::string(argument) + "' resolves outside sandbox (" + root.string() + ")");
}

std::vector<std::pair<std::string, std::string>> sandbox_child_env(const std::string& working_dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* name : kPassedVariables) {
    if (auto value = base::utf8_env(name)) out.emplace_back(name, *value);
  }
  out.emplace_back("PWD", working_dir);
  return out;
}

std::expected<std::string, std::string> safe_exec(std::string_view command, const std::vector<std::string>& args,
                                                  const std::string& sandbox, std::chrono::seconds timeout) {
  const std::string name = program_name(command);
  const auto& allowed = allowed_programs();
  const std::string refusal = "Binary '" + name + "' is not in the allowlist. Allowed: " + joined_allowlist();
  if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) return std::unexpected(refusal);

  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? " " : "") + args[i];
  for (const char* pattern : kBlockedPatterns) {
    if (joined.find(pattern) != std::string::npos)
      return std::unexpected("Blocked pattern detected in arguments: '" + std::string(pattern) + "'");
  }
  for (const auto& argument : args) {
    for (auto candidate : path_candidates(argument)) {
      if (auto resolved = expand_home_path(candidate, sandbox); !resolved) return std::unexpected(resolved.error());
    }
  }

  const auto env = sandbox_child_env(sandbox);
  std::optional<std::string> child_path;
  for (const auto& [key, value] : env)
    if (key == "PATH") child_path = value;
  // A command with "/" runs only when it is the file the PATH lookup finds for its name, so a
  // program the model wrote into the sandbox cannot pass as an allowed one.
  if (std::string(command) != name) {
    auto found = process::find_program(name, child_path, sandbox);
    std::error_code a_error, b_error;
    const auto given = fs::canonical(fs::path(sandbox) / std::string(command), a_error);
    if (!found || a_error || given != fs::canonical(*found, b_error) || b_error) return std::unexpected(refusal);
  }

  process::RunOptions options;
  options.working_dir = sandbox;
  options.empty_env = true;
  options.end_group = true;
  for (const auto& [key, value] : env) options.env.push_back({key, value});
  options.timeout = timeout;
  auto ran = process::run(command, args, options);
  if (!ran) return std::unexpected("Failed to execute command: " + ran.error());
  if (ran->ending == process::Ending::TimedOut)
    return std::unexpected("Command timed out after " + std::to_string(timeout.count()) + "s");
  std::string text = base::to_utf8_lossy(ran->out.bytes);
  const std::string err = base::to_utf8_lossy(ran->err.bytes);
  if (!err.empty()) {
    if (!text.empty()) text += "\n";
    text += "[stderr]\n" + err;
  }
  if (text.empty()) text = "(exit code: " + std::to_string(ran->ending == process::Ending::Exited ? ran->exit_code : -1) + ")";
  return text;
}

}  // namespace kestrune::safe_exec
