#include "commands/permissions/git_repositories.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "base/real_path.h"
#include "commands/permissions/command_words.h"
#include "commands/permissions/git_forms.h"
#include "commands/permissions/git_reads.h"
#include "commands/permissions/read_paths.h"
#include "commands/permissions/settings_sources.h"
#include "process/child_process.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using command_words::in_quotes;

// The variables in front of git, beside the repository variables, that change where it looks.
constexpr std::string_view kSearchVariables[] = {"GIT_CEILING_DIRECTORIES", "GIT_DISCOVERY_ACROSS_FILESYSTEM"};

// The launchers' options that start the command in another folder: the short letters of a
// cluster and the long names (taken by a beginning of theirs too).
struct FolderOptions {
  std::string_view launcher;
  std::string_view letters;
  std::array<std::string_view, 2> names;
};
constexpr FolderOptions kFolderOptions[] = {
    {"env", "C", {"--chdir", ""}},
    {"sudo", "D", {"--chdir", ""}},
    {"unshare", "w", {"--wd", ""}},
    {"nsenter", "wW", {"--wd", "--wdns"}},
    {"systemd-run", "", {"--working-directory", ""}},
};

bool launcher_changes_folder(const Words& prefix) {
  const FolderOptions* launcher = nullptr;
  for (const auto& word : prefix) {
    const std::string name = command_words::base_name(word);
    if (const auto row = std::ranges::find(kFolderOptions, name, &FolderOptions::launcher); row != std::end(kFolderOptions)) {
      launcher = &*row;
      continue;
    }
    if (!launcher || word.size() < 2 || word.front() != '-' || word == "--") continue;
    if (word.starts_with("--")) {
      if (std::ranges::any_of(launcher->names, [&](std::string_view full) {
            return !full.empty() && command_words::names_long_option(word, full);
          }))
        return true;
    } else if (word.find_first_of(launcher->letters) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A value whose place is known only when the command runs: an expansion, or the names find and
// xargs put in.
bool placed_when_run(std::string_view value, bool words_from_input) {
  return words_from_input || holds_expansion(value) || value.find("{}") != std::string_view::npos;
}

// find -execdir and -okdir run the command in the folder of each name found.
bool run_in_found_folders(const Words& prefix) {
  bool find = false;
  for (const auto& word : prefix) {
    if (command_words::base_name(word) == "find") find = true;
    else if (find && (word == "-execdir" || word == "-okdir")) return true;
  }
  return false;
}

enum class Found { none, repository, unknown };

struct Opened {
  Found found = Found::none;
  GitRepository repository;
};

// The repository git uses in `folder` given `words` (its options in front of the subcommand) and
// the variables `env`, as git itself says; read once per call.
Opened opened_repository(const fs::path& folder, const Words& words, const std::vector<process::EnvChange>& env,
                         ReadBudget& budget) {
  std::string key = folder.string();
  for (const auto& word : words) key += '\x1d' + word;
  for (const auto& change : env) key += '\x1e' + change.name + '=' + change.value.value_or("");
  if (auto known = budget.git_repositories.find(key); known != budget.git_repositories.end())
    return {known->second.git_dir.empty() ? Found::none : Found::repository, known->second};
  const auto left = std::min(kMostGitTime, budget.git_time_left());
  if (left.count() <= 0) return {Found::unknown, {}};
  // Finding the repository reads its settings and starts none of the programs they name.
  Words args = {"-c", "core.fsmonitor=false"};
  args.insert(args.end(), words.begin(), words.end());
  args.insert(args.end(), {"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir", "--is-inside-work-tree"});
  process::RunOptions options;
  options.working_dir = folder.string();
  options.timeout = left;
  options.env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}};
  options.env.insert(options.env.end(), env.begin(), env.end());
  auto result = process::run("git", args, options);
  if (result && result->ending != process::Ending::Exited) return {Found::unknown, {}};
  GitRepository repository;
  if (result && result->succeeded()) {
    const std::string& out = result->out.bytes;
    const auto end = out.find('\n');
    if (end != std::string::npos) {
      repository.git_dir = out.substr(0, end);
      const auto second = out.find('\n', end + 1);
      repository.common_dir = out.substr(end + 1, second - end - 1);
      repository.work_tree = second != std::string::npos && out.substr(second + 1).starts_with("true");
    }
    if (repository.git_dir.empty() || repository.common_dir.empty()) repository = {};
    for (std::string* path : {&repository.git_dir, &repository.common_dir})
      if (!path->empty()) *path = base::resolve_with_symlinks(fs::path(*path)).value_or(fs::path(*path)).string();
  }
  budget.git_repositories.emplace(std::move(key), repository);
  return {repository.git_dir.empty() ? Found::none : Found::repository, repository};
}

// A folder of a repository that the agent may have written: inside the project, and not below a
// ".git" folder.
bool agent_writable(const fs::path& path, const fs::path& root) {
  return base::path_inside(path, root) && !base::names_git_folder(path.lexically_relative(root).generic_string());
}

std::string shown_folder(const fs::path& path, const fs::path& root) {
  if (!base::path_inside(path, root)) return path.string();
  const std::string inside = path.lexically_relative(root).generic_string();
  return inside.empty() ? "." : inside;
}

// The project's own repository, or one it holds: the agent cannot have written its folder or its
// common folder, and the common folder lies in the project's own. A linked worktree shares the
// project's common folder; a submodule's lies in it.
bool own_repository(const Opened& opened, const Opened& own, const fs::path& root) {
  if (own.found != Found::repository) return false;
  const fs::path own_git_dir(own.repository.git_dir);
  const fs::path own_common(own.repository.common_dir);
  const bool trusted = !agent_writable(own_git_dir, root) && !agent_writable(own_common, root);
  return trusted && base::path_inside(fs::path(opened.repository.common_dir), own_common);
}

RepositoryRisk not_own(const Opened& opened, const fs::path& root) {
  // The settings are read from the common folder, where it is another than the repository's own.
  return {"git uses the settings and hooks of the repository " +
              in_quotes(shown_folder(fs::path(opened.repository.common_dir), root)) + ", which is not the project's own",
          true};
}

// The folder git works in after the line's -C steps.
fs::path stepped_folder(fs::path folder, const std::vector<std::string>& steps) {
  for (const auto& step : steps) folder = step.empty() ? folder : (folder / step).lexically_normal();
  return folder;
}

}  // namespace

std::optional<RepositoryRisk> other_repository_risk(const ProgramRun& run, std::string_view project,
                                                    std::string_view folder, bool made, ReadBudget& budget) {
  if (project.empty() || run.words.empty()) return std::nullopt;
  const bool git = run.program == "git";
  std::vector<process::EnvChange> env;
  bool repository_variables = false;
  std::optional<std::string> placed_later;
  for (const auto& word : run.prefix) {
    const std::string_view name = command_words::assigned_name(word);
    if (name.empty()) continue;
    const bool repository = names_git_repository(name);
    if (!repository && !command_words::listed(kSearchVariables, name)) continue;
    repository_variables = repository_variables || repository;
    const std::string value = word.substr(word.find('=') + 1);
    if (placed_when_run(value, run.words_from_input)) placed_later = word;
    env.push_back({std::string(name), value});
  }
  if (!git && !repository_variables) return std::nullopt;
  Words words;
  if (git) {
    const GitLine line = read_git_line(run.words);
    if (line.sub.empty()) return std::nullopt;
    for (const auto& step : line.folders) {
      if (placed_when_run(step, run.words_from_input)) placed_later = step;
      words.insert(words.end(), {"-C", step});
    }
    for (const auto& global : line.globals) {
      const bool places = global.starts_with("--git-dir=") || global.starts_with("--work-tree=");
      if (places && placed_when_run(global, run.words_from_input)) placed_later = global;
      if (places || global == "--bare") words.push_back(global);
    }
  }
  std::string shown;
  for (const auto& word : run.words) shown += (shown.empty() ? "" : " ") + word;
  const auto asked = [&](std::string_view what) { return RepositoryRisk{unreadable_text(what), false}; };
  if (placed_later) return asked(*placed_later);
  if (made || launcher_changes_folder(run.prefix) || run_in_found_folders(run.prefix)) return asked(shown);

  const Opened opened = opened_repository(fs::path(folder), words, env, budget);
  if (opened.found == Found::unknown) return asked(shown);
  if (opened.found == Found::none) return std::nullopt;
  const fs::path root = base::resolve_with_symlinks(fs::path(project)).value_or(fs::path(project));
  const Opened own = opened_repository(root, {}, {}, budget);
  if (own.found == Found::unknown) return asked(shown);
  // One the agent may have written is no one's own.
  if (!own_repository(opened, own, root)) return not_own(opened, root);
  // Without a work tree (inside a git folder) git enters no submodule.
  if (!git || !opened.repository.work_tree) return std::nullopt;
  // git status and git diff run git in every checked-out submodule to see whether it changed (and
  // so on down), other commands by the options and settings they read: each submodule's
  // repository is judged as the one the line opens. Where the line places git's repository or
  // work tree by name, which submodules it enters is not told here.
  const GitLine line = read_git_line(run.words);
  const auto submodules = submodule_folders(stepped_folder(fs::path(folder), line.folders).string(), budget, true);
  if (!submodules) return asked(shown);
  if (submodules->empty()) return std::nullopt;
  const bool placed = !env.empty() || std::ranges::any_of(line.globals, [](const std::string& global) {
    return global.starts_with("--git-dir=") || global.starts_with("--work-tree=") || global == "--bare";
  });
  if (placed) return asked(shown);
  for (const auto& submodule : *submodules) {
    const Opened entered = opened_repository(fs::path(submodule), {}, {}, budget);
    if (entered.found == Found::unknown) return asked(shown);
    if (entered.found == Found::none) continue;
    if (!own_repository(entered, own, root)) return not_own(entered, root);
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::permissions
