#include "commands/permissions/git_reads.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/real_path.h"
#include "base/unique_fd.h"
#include "commands/permissions/command_words.h"
#include "commands/permissions/git_forms.h"
#include "commands/permissions/link_looks.h"
#include "commands/permissions/linked_files.h"
#include "commands/permissions/read_paths.h"
#include "process/child_process.h"
#include "tool_file_ops/path_policy.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using command_words::names_long_option;

// A listing of names that takes longer, or says more, is not judged: the call is asked.
constexpr std::chrono::milliseconds kGitTime{5000};
constexpr std::size_t kGitOutput = 4 * 1024 * 1024;

// The variables in front of git that say where the repository, its index and its objects are,
// kept for the guard's own runs; and those that change how pathspecs are read.
constexpr std::string_view kPlaceVariables[] = {
    "GIT_DIR",        "GIT_WORK_TREE",          "GIT_INDEX_FILE",     "GIT_OBJECT_DIRECTORY",
    "GIT_COMMON_DIR", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE", "GIT_CEILING_DIRECTORIES",
    "GIT_DISCOVERY_ACROSS_FILESYSTEM"};
constexpr std::string_view kPathspecVariables[] = {"GIT_LITERAL_PATHSPECS", "GIT_GLOB_PATHSPECS",
                                                   "GIT_NOGLOB_PATHSPECS", "GIT_ICASE_PATHSPECS"};

bool git_option_word(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// How often git status is told -v: once prints the staged changes, twice those of the work
// tree too. A "v" anywhere in a cluster of letters counts.
int status_verbosity(const Words& args) {
  int verbosity = 0;
  for (const auto& word : args) {
    if (word == "--") break;
    if (names_long_option(word, "--no-verbose")) verbosity = 0;
    else if (names_long_option(word, "--verbose")) ++verbosity;
    else if (word.starts_with('-') && !word.starts_with("--")) verbosity += static_cast<int>(std::ranges::count(word, 'v'));
  }
  return verbosity;
}

bool status_verbose(const Words& args) { return status_verbosity(args) > 0; }

struct Repo {
  GitLine line;
  std::string shown;  // the command as the reasons quote it
  fs::path folder;    // where the command runs
  fs::path project;   // the project's real folder
  fs::path top;       // the work tree's top (the repository's folder when it has none)
  std::string project_in_top;  // the project below the top ("sub/dir"); empty when the top is inside it
  std::vector<process::EnvChange> env;
  std::vector<process::EnvChange> pathspec_env;
  // What the command's git reads its settings from beside the repository: its -c words and the
  // variables in front naming settings or the files holding them.
  std::vector<std::string> settings;
  std::vector<process::EnvChange> settings_env;
  // The empty tree's id in the repository's object format; empty when that is not known.
  std::string empty_tree;
  // The settings asked of git, each once per command: the value, "" when unset.
  mutable std::map<std::string, std::optional<std::string>> setting_values;
  int depth = 0;                 // submodules above this one
  ReadBudget* budget = nullptr;  // the call's: bounds git's time, keeps its listings
  // The top folder, opened once the first listed name is looked at in the work tree.
  mutable fs::path opened_top;
  mutable base::UniqueFd top_folder;
};

enum class Specs { protected_names, outside, users };

// The empty tree's id in each object format git knows.
std::string empty_tree_of(std::string_view format) {
  if (format == "sha1") return "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
  if (format == "sha256") return "6ef19b41225c5369f1c104d45d8d85efa9b057b53b14b4b9b939dd74decc5321";
  return {};
}

bool owned_by_us(const struct stat& info) { return info.st_uid == ::geteuid(); }

// The repository a ".git" entry stands for: itself when it is a folder, the one its "gitdir: "
// line names when it is a file. Nothing for anything else (a link, a file of another form).
std::optional<fs::path> dot_git_repository(const fs::path& dot_git) {
  struct stat info {};
  if (::lstat(dot_git.c_str(), &info) != 0 || !owned_by_us(info)) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return dot_git;
  if (!S_ISREG(info.st_mode) || info.st_size > 4096) return std::nullopt;
  std::ifstream in(dot_git, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text.starts_with("gitdir: ")) return std::nullopt;
  text.erase(0, 8);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty() || text.find('\n') != std::string::npos || text.find('\0') != std::string::npos) return std::nullopt;
  fs::path named(text);
  if (named.is_relative()) named = dot_git.parent_path() / named;
  auto real = base::resolve_with_symlinks(named);
  if (!real) return std::nullopt;
  return *real;
}

// What a plain repository folder's own settings say of its place: its core.worktree, whether it
// is bare, its object format. Nothing when they hold anything this reading is not sure of
// (includes, a continued line, a value in quotes, a work tree setting of its own), which git
// is then asked about.
struct RepositorySettings {
  std::optional<std::string> worktree;
  std::string format = "sha1";
};

std::optional<RepositorySettings> plain_settings(const fs::path& repository) {
  std::error_code error;
  const fs::path file = repository / "config";
  const auto size = fs::file_size(file, error);
  if (error || size > 64 * 1024) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string lowered = text;
  for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered.find("include") != std::string::npos) return std::nullopt;
  RepositorySettings found;
  std::string section;
  for (std::size_t at = 0; at < text.size();) {
    const auto end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line.erase(0, first);
    if (line.front() == '#' || line.front() == ';') continue;
    if (line.back() == '\\') return std::nullopt;
    std::string lower = line;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.front() == '[') {
      // "[core]", "[remote \"origin\"]"; a key after the header, or "[core.x]", is not read here.
      const auto close = lower.find(']');
      if (close == std::string::npos || close + 1 != lower.size()) return std::nullopt;
      section = lower.substr(1, close - 1);
      if (section.substr(0, section.find(' ')).find('.') != std::string::npos) return std::nullopt;
      continue;
    }
    if (section != "core" && section != "extensions") continue;
    const auto equals = lower.find('=');
    std::string key = lower.substr(0, equals);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
    const bool plain_value = equals != std::string::npos && !value.empty() &&
                             value.find_first_of("\"\\#;") == std::string::npos;
    if (section == "core" && key == "worktree") {
      if (!plain_value) return std::nullopt;
      found.worktree = value;
    } else if (section == "core" && key == "bare") {
      if (!plain_value || (value != "false" && value != "0" && value != "no" && value != "off")) return std::nullopt;
    } else if (section == "extensions" && key == "objectformat") {
      if (!plain_value || empty_tree_of(value).empty()) return std::nullopt;
      found.format = value;
    } else if (section == "extensions" && key == "worktreeconfig") {
      return std::nullopt;
    }
  }
  return found;
}

// Where the work tree git uses is, without asking git, for a folder `dir` holding a ".git" of an
// ordinary layout: `dir` itself, when the repository is a valid one of this user's, of no
// worktree list of another, and its core.worktree (if set) leads back to `dir`; and its object
// format. Nothing for any other layout, which git is asked about.
struct PlainPlace {
  fs::path top;
  std::string format;
};

std::optional<PlainPlace> plain_work_tree(const fs::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !owned_by_us(info)) return std::nullopt;
  const auto repository = dot_git_repository(dir / ".git");
  if (!repository) return std::nullopt;
  const auto is = [&](const char* name, bool folder) {
    struct stat entry {};
    return ::lstat((*repository / name).c_str(), &entry) == 0 && (folder ? S_ISDIR(entry.st_mode) : S_ISREG(entry.st_mode));
  };
  const auto absent = [&](const char* name) {
    struct stat entry {};
    return ::lstat((*repository / name).c_str(), &entry) != 0 && errno == ENOENT;
  };
  if (::stat(repository->c_str(), &info) != 0 || !owned_by_us(info)) return std::nullopt;
  if (!is("HEAD", false) || !is("objects", true) || !is("refs", true) || !absent("commondir") ||
      !absent("config.worktree"))
    return std::nullopt;
  const auto settings = plain_settings(*repository);
  if (!settings) return std::nullopt;
  if (settings->worktree) {
    const fs::path named(*settings->worktree);
    auto real = base::resolve_with_symlinks(named.is_relative() ? *repository / named : named);
    if (!real || *real != dir) return std::nullopt;
  }
  return PlainPlace{dir, settings->format};
}

// The same for the folder a command runs in, found as git finds it: the nearest folder above
// holding a ".git", on the same file system, with no folder on the way that may itself be a
// repository. Nothing when git is to be asked (also when the environment places the repository).
std::optional<PlainPlace> plain_place(const fs::path& folder) {
  for (std::string_view name : kPlaceVariables)
    if (std::getenv(std::string(name).c_str())) return std::nullopt;
  struct stat start {};
  if (::stat(folder.c_str(), &start) != 0) return std::nullopt;
  for (fs::path dir = folder;; dir = dir.parent_path()) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || info.st_dev != start.st_dev) return std::nullopt;
    struct stat entry {};
    if (::lstat((dir / ".git").c_str(), &entry) == 0) return plain_work_tree(dir);
    if (errno != ENOENT) return std::nullopt;
    // git takes a folder holding HEAD (a bare repository, a repository folder) as the repository.
    if (::lstat((dir / "HEAD").c_str(), &entry) == 0 || errno != ENOENT) return std::nullopt;
    if (dir == dir.root_path() || dir.parent_path() == dir) return std::nullopt;
  }
}

// One run of git with nothing that starts a program of the repository's settings: its words
// and options. `users_pathspecs`: the listing takes the command's pathspecs and their settings.
process::RunOptions git_run(const Repo& repo, const Words& args, bool users_pathspecs, bool settings, Words& full) {
  const auto left = repo.budget ? std::min(kGitTime, repo.budget->git_time_left()) : kGitTime;
  // No monitor, no signature check (gpg), no pager.
  full = {"-c", "core.fsmonitor=false", "-c", "core.untrackedCache=false", "-c", "log.showSignature=false",
          "--no-pager"};
  full.insert(full.end(), repo.line.globals.begin(), repo.line.globals.end());
  if (settings) full.insert(full.end(), repo.settings.begin(), repo.settings.end());
  if (users_pathspecs) full.insert(full.end(), repo.line.pathspec_globals.begin(), repo.line.pathspec_globals.end());
  full.insert(full.end(), args.begin(), args.end());
  process::RunOptions options;
  options.working_dir = repo.folder.string();
  options.timeout = left;
  options.output_cap = kGitOutput;
  options.end_at_cap = true;
  options.env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_NO_LAZY_FETCH", "1"}, {"GIT_OPTIONAL_LOCKS", "0"},
                 {"GIT_EXTERNAL_DIFF", std::nullopt}, {"GIT_PAGER", std::nullopt}};
  options.env.insert(options.env.end(), repo.env.begin(), repo.env.end());
  if (settings) options.env.insert(options.env.end(), repo.settings_env.begin(), repo.settings_env.end());
  if (users_pathspecs) {
    options.env.insert(options.env.end(), repo.pathspec_env.begin(), repo.pathspec_env.end());
  } else {
    // The guard's own pathspecs are read as written.
    for (std::string_view name : kPathspecVariables) options.env.push_back({std::string(name), std::nullopt});
  }
  return options;
}

// The run itself; nothing when git could not start or the call's budget has no time left.
std::optional<process::RunResult> run_git_result(const Repo& repo, const Words& args, bool users_pathspecs,
                                                 const std::optional<std::string>& input = std::nullopt,
                                                 bool settings = false) {
  Words full;
  auto options = git_run(repo, args, users_pathspecs, settings, full);
  if (options.timeout.count() <= 0) return std::nullopt;
  options.stdin_text = input;
  auto result = process::run("git", full, options);
  if (!result) return std::nullopt;
  return std::move(*result);
}

// Its output, or nothing when it failed, took longer than the call's budget leaves or said more
// than the guard reads.
std::optional<std::string> run_git(const Repo& repo, const Words& args, bool users_pathspecs,
                                   const std::optional<std::string>& input = std::nullopt, bool settings = false) {
  auto result = run_git_result(repo, args, users_pathspecs, input, settings);
  if (!result || !result->succeeded() || result->out.truncated) return std::nullopt;
  return std::move(result->out.bytes);
}

// A listing read as it comes, however long: each NUL-ended name or field handed to `take`, whose
// false ends git at once (the listing has said enough). Nothing but the part of a token not yet
// ended is held.
enum class Streamed { whole, stopped, failed };
Streamed stream_git(const Repo& repo, const Words& args, bool users_pathspecs,
                    const std::function<bool(std::string_view token)>& take) {
  // Longer than any path git writes: a listing that is no listing.
  constexpr std::size_t kLongestToken = 1024 * 1024;
  Words full;
  auto options = git_run(repo, args, users_pathspecs, false, full);
  if (options.timeout.count() <= 0) return Streamed::failed;
  std::string partial;
  bool stopped = false;
  bool overlong = false;
  options.on_stdout = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      const auto end = bytes.find('\0');
      if (end == std::string_view::npos) {
        partial.append(bytes);
        overlong = partial.size() > kLongestToken;
        return !overlong;
      }
      bool more = true;
      if (partial.empty()) {
        more = take(bytes.substr(0, end));
      } else {
        partial.append(bytes.substr(0, end));
        more = take(partial);
        partial.clear();
      }
      bytes.remove_prefix(end + 1);
      if (!more) {
        stopped = true;
        return false;
      }
    }
    return true;
  };
  auto result = process::run("git", full, options);
  if (stopped) return Streamed::stopped;
  if (overlong || !result || !result->succeeded()) return Streamed::failed;
  if (!partial.empty() && !take(partial)) return Streamed::stopped;
  return Streamed::whole;
}

// Where git finds the work tree's top for `repo` (its folder, the variables and options in front)
// and the empty tree of the repository's object format: from the folder's own layout where that
// is an ordinary one, else from git itself, once per call for the same folder and variables.
// `walk`: the repository is found from the folder upwards, as git discovers one; else it is the
// folder's own ".git" (GIT_DIR=.git, as git reaches a submodule). `repository` false: none
// there. Nothing when git could not say in the call's budget.
std::optional<GitPlace> find_place(const Repo& repo, bool walk) {
  std::string key = repo.folder.string() + (walk ? "\x1d" : "\x1c");
  for (const auto& change : repo.env) key += '\x1e' + change.name + '=' + change.value.value_or("");
  for (const auto& word : repo.line.globals) key += '\x1d' + word;
  if (repo.budget)
    if (auto known = repo.budget->git_places.find(key); known != repo.budget->git_places.end()) return known->second;
  GitPlace place;
  const bool plain_words = walk ? repo.env.empty() && repo.line.globals.empty() : repo.line.globals.empty();
  const auto plain = !plain_words ? std::nullopt : walk ? plain_place(repo.folder) : plain_work_tree(repo.folder);
  if (plain) {
    place = {true, plain->top.string(), empty_tree_of(plain->format)};
  } else {
    auto result = run_git_result(repo, {"rev-parse", "--show-object-format", "--show-toplevel"}, false);
    // Not given the time to say; git that cannot start in the folder finds no repository there.
    if (!result && (!repo.budget || repo.budget->git_time_left().count() <= 0)) return std::nullopt;
    if (!result) result.emplace();
    Words lines;
    for (std::size_t at = 0; at < result->out.bytes.size();) {
      const auto end = std::min(result->out.bytes.find('\n', at), result->out.bytes.size());
      lines.push_back(result->out.bytes.substr(at, end - at));
      at = end + 1;
    }
    place.repository = !lines.empty() && !empty_tree_of(lines[0]).empty();
    if (place.repository) {
      place.empty_tree = empty_tree_of(lines[0]);
      // A repository without a work tree (bare, or its own folder): names are read from the folder.
      place.top = result->succeeded() && lines.size() > 1 ? lines[1] : repo.folder.string();
    } else if (result->ending != process::Ending::Exited) {
      return std::nullopt;
    }
  }
  if (repo.budget) repo.budget->git_places.emplace(std::move(key), place);
  return place;
}

// A setting as the command's git reads it (every level, its -c words and the variables in
// front), as git's own `config` prints it: "" when it is not set; nothing when git could not say.
// `type`: "bool" for a boolean, read as git reads one.
std::optional<std::string> setting(const Repo& repo, const std::string& name, std::string_view type = {}) {
  if (auto known = repo.setting_values.find(name); known != repo.setting_values.end()) return known->second;
  Words args = {"config"};
  if (!type.empty()) args.push_back("--type=" + std::string(type));
  args.insert(args.end(), {"--default", type == "bool" ? "false" : "", "--get", name});
  auto output = run_git(repo, args, false, std::nullopt, true);
  if (output) while (!output->empty() && output->back() == '\n') output->pop_back();
  repo.setting_values.emplace(name, output);
  return output;
}

// The file tools' protected names as git pathspecs that match at least those names: "**/" and
// "**" read as "*", which in a pathspec also matches "/".
const Words& protected_specs() {
  static const Words specs = [] {
    Words out;
    for (std::string_view pattern : tool_file_ops::builtin_denied_patterns()) {
      std::string text(pattern);
      if (text.starts_with("**/")) text.erase(0, 3);
      for (std::size_t at; (at = text.find("**")) != std::string::npos;) text.erase(at, 1);
      out.push_back(":(top)*" + text);
    }
    return out;
  }();
  return specs;
}

// The status of the work tree's file at `inside` (a name relative to the top), links not
// followed: one look on the open top folder. False where there is no such file.
bool work_tree_status(const Repo& repo, const std::string& inside, struct stat& status) {
  if (repo.opened_top != repo.top) {
    repo.top_folder.reset(::open(repo.top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    repo.opened_top = repo.top;
  }
  if (!repo.top_folder) return ::lstat((repo.top / inside).c_str(), &status) == 0;
  return ::fstatat(repo.top_folder.get(), inside.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// A name git lists whose file in the work tree has more than one name (a hard link) is judged as
// a reader of that file is (linked_files.h), whatever the form: the work tree's forms print what
// it holds, and a commit's blob of that name may be what it held when it was added, which git's
// listing cannot tell from another content. `status` is the file's, `full` its path.
// Judged once the listing is read whole: a file it names under two names is found there.
void note_linked(const Repo& repo, const fs::path& full, const struct stat& status, std::string_view shown) {
  if (repo.budget && S_ISREG(status.st_mode) && status.st_nlink > 1)
    defer_other_names(full, status, repo.project, shown, *repo.budget);
}

// Why one name git lists (relative to the top, or to `prefix` below it) is no read inside the
// project; a file of more than one name there is noted. `known`: its status, already looked at.
// `looks`: where a name of the top's is handed to be looked at later, with the listing's others.
std::optional<std::string> judge_name(const Repo& repo, std::string_view name, std::string_view prefix,
                                      const struct stat* known = nullptr, LinkLooks* looks = nullptr) {
  const fs::path full = (repo.top / std::string(prefix) / std::string(name)).lexically_normal();
  const std::string shown = full.lexically_relative(repo.project).generic_string();
  if (!base::path_inside(full, repo.project)) return outside_text(shown);
  if (auto pattern = denied_pattern(full)) return denied_text(shown, *pattern);
  if (looks && prefix.empty() && !known) {
    looks->add(name);
    return std::nullopt;
  }
  struct stat status {};
  if (known) status = *known;
  else if (!(prefix.empty() ? work_tree_status(repo, std::string(name), status) : ::lstat(full.c_str(), &status) == 0))
    return std::nullopt;
  note_linked(repo, full, status, shown);
  return std::nullopt;
}

std::optional<std::string> judge_names(const Repo& repo, std::string_view output, std::string_view prefix,
                                       ReadBudget& budget) {
  for (std::size_t at = 0; at < output.size();) {
    const auto end = std::min(output.find('\0', at), output.size());
    const std::string_view name = output.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    if (!budget.take_entry()) return past_listed_names_text(repo.shown);
    if (auto reason = judge_name(repo, name, prefix)) return reason;
  }
  return std::nullopt;
}

// The names a listing gives (`args`, then "--" and `specs`), each looked at once in the work
// tree (a few at once while they are read), those of more than one name judged as judge_name
// judges them. The listing is read on a thread of its own from the start, while the guard's
// other listings of the same form run: it names every file, and takes as long as git does.
class LinkedNames {
 public:
  LinkedNames(const Repo& repo, Words args, const Words& specs, bool users_pathspecs) : repo_(repo) {
    struct stat top {};
    opened_ = work_tree_status(repo, ".", top) && repo.top_folder;
    if (!opened_) return;
    looks_.emplace(repo.top_folder.get());
    args.push_back("--");
    args.insert(args.end(), specs.begin(), specs.end());
    thread_ = std::jthread([this, args = std::move(args), users_pathspecs] {
      streamed_ = stream_git(repo_, args, users_pathspecs, [&](std::string_view name) {
        if (!name.empty()) looks_->add(name);
        return !stop_.load();
      });
    });
  }
  LinkedNames(const LinkedNames&) = delete;
  LinkedNames& operator=(const LinkedNames&) = delete;
  ~LinkedNames() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  std::optional<std::string> judge() {
    if (!opened_) return unreadable_text(repo_.shown);
    thread_.join();
    for (const auto& [name, status] : looks_->finish())
      if (auto reason = judge_name(repo_, name, "", &status)) return reason;
    return streamed_ == Streamed::failed ? std::optional<std::string>(unreadable_text(repo_.shown)) : std::nullopt;
  }

 private:
  const Repo& repo_;
  bool opened_ = false;
  std::optional<LinkLooks> looks_;
  std::atomic<bool> stop_{false};
  Streamed streamed_ = Streamed::failed;
  std::jthread thread_;
};

// One listing: `args`, then "--" and pathspecs. Without the user's pathspecs, first the protected
// names, then (when the project is only part of the work tree) the names outside the project;
// with them, the protected names first, and when there are any, every name the user's pathspecs
// cover. Where that leaves the other names unread, they are listed once more to find the files
// of more than one name among them.
std::optional<std::string> judge_listing(const Repo& repo, const Words& args, const std::optional<Words>& users,
                                         ReadBudget& budget) {
  const auto listed = [&](Specs specs) -> std::optional<std::string> {
    Words full = args;
    full.push_back("--");
    if (specs == Specs::protected_names) {
      full.insert(full.end(), protected_specs().begin(), protected_specs().end());
    } else if (specs == Specs::outside) {
      full.push_back(":/");
      full.push_back(":(top,exclude,literal)" + repo.project_in_top);
    } else {
      full.insert(full.end(), users->begin(), users->end());
    }
    auto output = run_git(repo, full, specs == Specs::users);
    if (!output) return unreadable_text(repo.shown);
    return judge_names(repo, *output, "", budget);
  };
  const bool whole_tree_inside = repo.project_in_top.empty();
  if (users) {
    auto reason = listed(Specs::protected_names);
    if (reason || !whole_tree_inside) return listed(Specs::users);
    return LinkedNames(repo, args, *users, true).judge();
  }
  LinkedNames linked(repo, args, {whole_tree_inside ? ":/" : ":(top,literal)" + repo.project_in_top}, false);
  if (auto reason = listed(Specs::protected_names)) return reason;
  if (!whole_tree_inside)
    if (auto outside = listed(Specs::outside)) return outside;
  return linked.judge();
}

// The commits' files, as their patches would name them.
std::optional<std::string> judge_history(const Repo& repo, const Words& tips, bool every_ref, bool walk,
                                         const std::optional<Words>& users, ReadBudget& budget) {
  Words args = {"log", "--format=", "--name-only", "-z", "--no-renames", "-m", "--no-relative", "--no-textconv"};
  if (!walk) args.push_back("--no-walk=unsorted");
  if (every_ref) {
    args.push_back("--all");
    args.push_back("--reflog");
  }
  args.insert(args.end(), tips.begin(), tips.end());
  return judge_listing(repo, args, users, budget);
}

std::optional<std::string> judge_index(const Repo& repo, const std::optional<Words>& users, ReadBudget& budget) {
  return judge_listing(repo, {"ls-files", "--full-name", "-z"}, users, budget);
}

// Every file of a tree: a commit's or a whole tree's compared with the empty tree, so that git
// names only the protected files (and those outside the project); a REV:PATH tree's listed whole,
// its names below that path.
std::optional<std::string> judge_tree(const Repo& repo, const std::string& tree, std::string_view prefix,
                                      ReadBudget& budget) {
  if (prefix.empty()) {
    if (repo.empty_tree.empty()) return unreadable_text(repo.shown);
    return judge_listing(repo,
                         {"diff-tree", "-r", "--name-only", "-z", "--no-renames", "--no-relative", "--no-textconv",
                          repo.empty_tree, tree},
                         std::nullopt, budget);
  }
  auto output = run_git(repo, {"ls-tree", "-r", "--full-tree", "--name-only", "-z", tree}, false);
  if (!output) return unreadable_text(repo.shown);
  return judge_names(repo, *output, prefix, budget);
}

// Everything the repository keeps: every ref's history, the reflogs (stashes included) and the index.
std::optional<std::string> judge_everything(const Repo& repo, ReadBudget& budget) {
  if (auto reason = judge_history(repo, {}, true, true, std::nullopt, budget)) return reason;
  return judge_index(repo, std::nullopt, budget);
}

// The path of a REV:PATH word ("HEAD:.env", ":0:.env", "main:./x"), or none.
std::optional<std::string> revision_path(std::string_view word) {
  if (git_option_word(word) || word.starts_with(":(") || word.starts_with(":!") || word.starts_with(":^") ||
      word.starts_with(":/"))
    return std::nullopt;
  int depth = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '{') ++depth;
    if (word[i] == '}' && depth > 0) --depth;
    if (word[i] != ':' || depth > 0) continue;
    std::string_view path = word.substr(i + 1);
    // ":0:path", the index's stage 0 to 3
    if (i == 0 && path.size() > 1 && path[0] >= '0' && path[0] <= '3' && path[1] == ':') path.remove_prefix(2);
    return std::string(path);
  }
  return std::nullopt;
}

// A path git reads from its repository, relative to the top, or with "./" and "../" to the
// folder the command runs in; the reason quotes `word`.
std::optional<std::string> judge_path(const Repo& repo, const std::string& path, std::string_view word) {
  const bool from_folder = path.starts_with("./") || path.starts_with("../") || path == "." || path == "..";
  const fs::path full = ((from_folder ? repo.folder : repo.top) / path).lexically_normal();
  if (!base::path_inside(full, repo.project)) return outside_text(word);
  if (auto pattern = denied_pattern(full)) return denied_text(word, *pattern);
  struct stat status {};
  if (::lstat(full.c_str(), &status) == 0)
    note_linked(repo, full, status, full.lexically_relative(repo.project).generic_string());
  return std::nullopt;
}

// A REV:PATH word read as the file it prints.
std::optional<std::string> judge_revision_path(const Repo& repo, std::string_view word) {
  const auto path = revision_path(word);
  if (!path || path->empty()) return std::nullopt;
  return judge_path(repo, *path, word);
}

// What each word names in the repository: "commit", "tree", "blob" (tags peeled), or "" for
// none; nothing when git could not say.
std::optional<std::vector<std::string>> known_object_kinds(const Repo& repo, const Words& words) {
  std::string input;
  for (const auto& word : words) {
    const std::string name = word.find('\n') == std::string::npos ? word : "-";
    input += name + "\n" + name + "^{}\n";
  }
  std::vector<std::string> kinds(words.size());
  if (words.empty()) return kinds;
  auto output = run_git(repo, {"cat-file", "--batch-check=%(objecttype)"}, false, input);
  if (!output) return std::nullopt;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < output->size();) {
    const auto end = std::min(output->find('\n', at), output->size());
    lines.push_back(output->substr(at, end - at));
    at = end + 1;
  }
  const auto kind = [](const std::string& line) -> std::string {
    return line == "commit" || line == "tree" || line == "blob" || line == "tag" ? line : "";
  };
  for (std::size_t i = 0; i < words.size() && 2 * i + 1 < lines.size(); ++i) {
    kinds[i] = kind(lines[2 * i]);
    if (kinds[i] == "tag") kinds[i] = kind(lines[2 * i + 1]);
  }
  return kinds;
}

std::vector<std::string> object_kinds(const Repo& repo, const Words& words) {
  return known_object_kinds(repo, words).value_or(std::vector<std::string>(words.size()));
}

// The commits a revision word stands for: its ends ("A..B", "A...B", "^A", "A^@"), or itself.
Words revision_ends(const std::string& word) {
  Words ends;
  const auto dots = word.find("..");
  if (dots == std::string::npos) {
    ends.push_back(word);
  } else {
    const std::size_t width = word.compare(dots, 3, "...") == 0 ? 3 : 2;
    ends.push_back(word.substr(0, dots));
    ends.push_back(word.substr(dots + width));
  }
  for (auto& end : ends) {
    if (end.starts_with('^')) end.erase(0, 1);
    for (std::string_view suffix : {"^@", "^!"})
      if (end.ends_with(suffix)) end.erase(end.size() - suffix.size());
    if (const auto minus = end.rfind("^-"); minus != std::string::npos && minus > 0) end.erase(minus);
    if (end.empty()) end = "HEAD";
  }
  return ends;
}

// The log, show and diff family's words: the options read with their table, the objects named
// before the pathspecs and the pathspecs.
struct FamilyWords {
  bool patch = false;
  bool names_only = false;
  bool picks_refs = false;
  bool has(std::string_view option) const { return std::ranges::find(options, option) != options.end(); }
  Words options;
  Words line_ranges;  // -L values
  Words commits;      // as written
  Words trees;
  Words blobs;
  bool ranges = false;  // a commit word names a range ("A..B")
  Words pathspecs;
  Words positional;                   // the words before "--" that are no option
  Words ends;                         // their revisions' ends
  std::vector<std::size_t> end_owner;  // the positional word of each end
};

// The options, and the words before "--" that are no option (revisions or paths, told apart
// below by what git says they name).
FamilyWords family_options(const Words& args) {
  FamilyWords words;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (!git_option_word(word)) {
      words.positional.push_back(word);
      continue;
    }
    const GitOption option = log_option(word);
    words.options.push_back(word.substr(0, word.find('=')));
    words.patch = words.patch || option.patch;
    words.names_only = words.names_only || option.names_only;
    words.picks_refs = words.picks_refs || option.picks_refs;
    std::string value;
    if (option.takes_value && i + 1 < args.size()) {
      value = args[++i];
    } else if (word.starts_with("-L")) {
      value = word.size() > 2 ? word.substr(2) : "";
    }
    if (word.starts_with("-L") && !value.empty()) words.line_ranges.push_back(value);
  }
  words.pathspecs.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  // Every end of every positional word, and the word it belongs to.
  for (std::size_t k = 0; k < words.positional.size(); ++k)
    for (auto& end : revision_ends(words.positional[k])) {
      words.ends.push_back(end);
      words.end_owner.push_back(k);
    }
  return words;
}

// Before "--", revisions until the first word that names none; that word and the rest are
// paths. `kinds`: what git says each end names.
void family_objects(FamilyWords& words, const std::vector<std::string>& kinds) {
  const Words& positional = words.positional;
  std::size_t first_path = positional.size();
  for (std::size_t e = 0; e < words.ends.size(); ++e)
    if (kinds[e].empty()) first_path = std::min(first_path, words.end_owner[e]);
  for (std::size_t k = 0; k < first_path; ++k) {
    const std::string& word = positional[k];
    const bool range = word.find("..") != std::string::npos || word.starts_with('^') || word.ends_with("^@") ||
                       word.ends_with("^!") || word.find("^-") != std::string::npos;
    std::string kind;
    for (std::size_t e = 0; e < words.ends.size(); ++e)
      if (words.end_owner[e] == k) kind = kinds[e];
    if (kind == "commit") {
      words.commits.push_back(word);
      words.ranges = words.ranges || range;
    } else if (kind == "tree") {
      words.trees.push_back(word);
    } else {
      words.blobs.push_back(word);
    }
  }
  words.pathspecs.insert(words.pathspecs.begin(), positional.begin() + static_cast<std::ptrdiff_t>(first_path),
                         positional.end());
}

// A blob named by its id (not by REV:PATH) is some file's content the guard cannot place.
std::optional<std::string> judge_blobs(const Words& blobs) {
  for (const auto& blob : blobs)
    if (!revision_path(blob)) return unreadable_text(blob);
  return std::nullopt;
}

std::optional<std::string> judge_trees(const Repo& repo, const Words& trees, ReadBudget& budget) {
  for (const auto& tree : trees)
    if (auto reason = judge_tree(repo, tree, revision_path(tree).value_or(""), budget)) return reason;
  return std::nullopt;
}

// What a listed form prints of a submodule it lists: nothing but the commits' names, or its own
// changes (diff.submodule=diff, --submodule=diff), or as the setting says; and whether its new
// side is the work tree (the submodule's changes are then those of its work tree).
struct Printed {
  enum class Submodules { names, changes, by_setting } submodules = Submodules::names;
  bool worktree = false;
};

std::optional<std::string> judge_printed(const Repo& repo, const Words& args, const Printed& printed);

// Nested deeper than this, a submodule's changes are asked about.
constexpr int kDeepestSubmodule = 4;

bool null_id(std::string_view id) { return !id.empty() && id.find_first_not_of('0') == std::string_view::npos; }

// The repository of the submodule at `path` (below the top), as git reaches it to print its
// changes: GIT_DIR=.git in its folder, and its work tree the one git then uses (its
// core.worktree may lead elsewhere); with `in_folder`, the folder itself, as git grep reads a
// submodule's files. Nothing when the folder has no ".git", where git prints none; and `asked`
// set when there is no folder at all (git then takes the submodule's repository kept inside the
// superproject's, which is not read here) or git could not say where its work tree is.
std::optional<Repo> submodule_repo(const Repo& repo, std::string_view path, std::optional<std::string>& asked,
                                   bool in_folder = false) {
  const fs::path folder = (repo.top / std::string(path)).lexically_normal();
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    asked = unreadable_text(repo.shown);
    return std::nullopt;
  }
  if (!fs::exists(fs::symlink_status(folder / ".git", error))) return std::nullopt;
  Repo inner;
  inner.shown = repo.shown;
  inner.project = repo.project;
  inner.budget = repo.budget;
  inner.depth = repo.depth + 1;
  inner.settings = repo.settings;
  inner.settings_env = repo.settings_env;
  inner.folder = inner.top = folder;
  for (std::string_view name : kPlaceVariables) inner.env.push_back({std::string(name), std::nullopt});
  inner.env.push_back({"GIT_DIR", ".git"});
  const auto place = find_place(inner, false);
  if (place && place->repository) inner.empty_tree = place->empty_tree;
  if (in_folder) return inner;
  if (!place || !place->repository || place->empty_tree.empty()) {
    asked = unreadable_text(repo.shown);
    return std::nullopt;
  }
  inner.top = place->top;
  return inner;
}

// What git prints of one submodule's changes: as its own diff from the old commit to the new one
// (the empty tree for one that is not there), or to its work tree, with the same for the
// submodules inside it; git shows none of a commit its repository does not have.
Words diff_listing();

struct Link {
  std::string old_id, new_id;
};

std::optional<std::string> judge_submodule(const Repo& repo, std::string_view path, const std::vector<Link>& links,
                                           bool worktree) {
  std::optional<std::string> asked;
  auto inner = submodule_repo(repo, path, asked);
  if (!inner) return asked;
  if (inner->depth > kDeepestSubmodule) return unreadable_text(repo.shown);
  const std::string failed = unreadable_text(repo.shown);
  for (const auto& link : links) {
    Words args = diff_listing();
    args.push_back(null_id(link.old_id) ? inner->empty_tree : link.old_id);
    if (!worktree) args.push_back(null_id(link.new_id) ? inner->empty_tree : link.new_id);
    auto reason = judge_printed(*inner, args, Printed{Printed::Submodules::changes, worktree});
    if (!reason) continue;
    if (*reason != failed) return reason;
    // The listing fails where a commit is not in the submodule's repository, whose changes git
    // then does not print: asked of git only then.
    Words ends;
    if (!null_id(link.old_id)) ends.push_back(link.old_id);
    if (!worktree && !null_id(link.new_id)) ends.push_back(link.new_id);
    const auto kinds = known_object_kinds(*inner, ends);
    if (!kinds) return failed;
    if (std::ranges::all_of(*kinds, [](const std::string& kind) { return kind == "commit"; })) return reason;
  }
  return std::nullopt;
}

// The names a raw listing (--raw -z) gives, read as git writes them: a status line with the modes
// and ids, then its path, or for a rename or a copy both paths; each judged as the file tools
// would judge it. A submodule's own changes are judged too where the command prints them, once
// the listing is read, each submodule's links together.
class RawListing {
 public:
  // `only_listings`: anything but raw records (a tag's header, a tree's names, a blob's content)
  // ends the reading, and says that the words named more than commits.
  RawListing(const Repo& repo, const Printed& printed, bool only_listings = false)
      : repo_(repo), printed_(printed), only_listings_(only_listings) {}

  // False once the listing has said enough: a name is asked about, or the listing is no listing.
  bool take(std::string_view token) {
    if (paths_left_ == 0) {
      // Between commits git writes their (empty) formats.
      if (!token.starts_with(':')) {
        other_text_ = only_listings_ && !token.empty();
        return !other_text_;
      }
      // The two modes, the two ids, the status last.
      std::string_view fields[4];
      std::string_view status;
      std::size_t count = 0;
      for (std::size_t from = 1; from <= token.size();) {
        const auto blank = std::min(token.find(' ', from), token.size());
        status = token.substr(from, blank - from);
        if (count < 4) fields[count] = status;
        ++count;
        from = blank + 1;
      }
      if (count < 5) {
        if (only_listings_) other_text_ = true;
        else reason_ = unreadable_text(repo_.shown);
        return false;
      }
      paths_left_ = status.size() > 1 && (status[0] == 'R' || status[0] == 'C') &&
                            std::isdigit(static_cast<unsigned char>(status[1]))
                        ? 2
                        : 1;
      gitlink_ = fields[0] == "160000" || fields[1] == "160000";
      old_id_ = fields[2];
      new_id_ = fields[3];
      first_path_ = true;
      if (++records_ <= kKeptRecords) kept_.push_back({std::string(status), old_id_, new_id_, {}});
      return true;
    }
    // git finds a renamed submodule by its old path.
    if (gitlink_ && first_path_ && printed_.submodules != Printed::Submodules::names) {
      auto [at, added] = link_at_.emplace(std::string(token), links_.size());
      if (added) links_.push_back({std::string(token), {}});
      links_[at->second].second.push_back({old_id_, new_id_});
    }
    if (records_ <= kKeptRecords) kept_.back().paths.emplace_back(token);
    first_path_ = false;
    --paths_left_;
    if (!looks_) {
      struct stat top {};
      if (work_tree_status(repo_, ".", top) && repo_.top_folder) looks_.emplace(repo_.top_folder.get());
    }
    reason_ = judge_name(repo_, token, "", nullptr, looks_ ? &*looks_ : nullptr);
    return !reason_;
  }

  // After the whole listing: its work tree's files of more than one name, judged.
  std::optional<std::string> judge_linked() {
    if (!looks_) return std::nullopt;
    for (const auto& [name, status] : looks_->finish())
      if (auto reason = judge_name(repo_, name, "", &status)) return reason;
    return std::nullopt;
  }

  // The first records as listed, for a reader that must tell what the listing compared.
  struct Record {
    std::string status, old_id, new_id;
    Words paths;
  };
  static constexpr std::size_t kKeptRecords = 2;
  std::size_t records() const { return records_; }
  const std::vector<Record>& first_records() const { return kept_; }
  // Submodules whose own changes the command may print are listed.
  bool lists_submodules() const { return !links_.empty(); }
  // Whether their new side is their work tree, where the listing alone does not say.
  void set_worktree(bool worktree) { printed_.worktree = worktree; }

  // After the whole listing: what its submodules print.
  std::optional<std::string> finish() {
    if (reason_ || links_.empty()) return reason_;
    if (printed_.submodules == Printed::Submodules::by_setting) {
      const auto format = setting(repo_, "diff.submodule");
      if (!format) return unreadable_text(repo_.shown);
      if (*format != "diff") return std::nullopt;
    }
    for (const auto& [path, links] : links_)
      if (auto reason = judge_submodule(repo_, path, links, printed_.worktree)) return reason;
    return std::nullopt;
  }

  const std::optional<std::string>& reason() const { return reason_; }
  bool other_text() const { return other_text_; }

 private:
  const Repo& repo_;
  Printed printed_;
  bool only_listings_ = false;
  bool other_text_ = false;
  std::optional<std::string> reason_;
  std::size_t paths_left_ = 0;
  bool gitlink_ = false;
  bool first_path_ = false;
  std::string old_id_, new_id_;
  std::vector<std::pair<std::string, std::vector<Link>>> links_;  // in the order listed
  std::map<std::string, std::size_t> link_at_;
  std::size_t records_ = 0;
  std::vector<Record> kept_;
  std::optional<LinkLooks> looks_;  // the names listed, looked at in the work tree a few at once
};

// What one command prints, judged by the names git lists for the same revisions, limits and
// pathspecs (`args`, run as the user's, its pathspec settings included). The same listing is
// made once per call, and names the same files of more than one name each time it is judged.
// Nothing (outer) with `only_listings` when git printed more than raw records. `settle`: asked
// once the whole listing is read and found harmless, before its submodules are: what the
// listing alone cannot tell (a reason to ask, or their new side).
using Listed = std::optional<std::optional<std::string>>;
using Settle = std::function<std::optional<std::string>(RawListing&)>;

Listed list_printed(const Repo& repo, const Words& args, const Printed& printed, bool only_listings,
                    const Settle& settle = {}) {
  std::string key = repo.folder.string();
  for (const auto& change : repo.env) key += '\x1e' + change.name + '=' + change.value.value_or("");
  for (const auto& change : repo.pathspec_env) key += '\x1e' + change.name + '=' + change.value.value_or("");
  for (const auto& word : repo.line.globals) key += '\x1d' + word;
  for (const auto& word : repo.line.pathspec_globals) key += '\x1d' + word;
  key += '\x1c' + std::to_string(static_cast<int>(printed.submodules)) + (printed.worktree ? "w" : "") +
         (only_listings ? "l" : "") + (settle ? "s" : "");
  for (const auto& word : args) key += '\x1f' + word;
  if (repo.budget)
    if (auto known = repo.budget->git_listings.find(key); known != repo.budget->git_listings.end()) {
      repo.budget->linked.insert(repo.budget->linked.end(), known->second.linked.begin(), known->second.linked.end());
      return known->second.reason;
    }
  const std::size_t linked_before = repo.budget ? repo.budget->linked.size() : 0;
  RawListing listing(repo, printed, only_listings);
  const auto streamed = stream_git(repo, args, true, [&](std::string_view token) { return listing.take(token); });
  if (listing.other_text()) return std::nullopt;
  std::optional<std::string> reason = listing.reason();
  if (!reason && streamed == Streamed::failed) reason = unreadable_text(repo.shown);
  if (!reason) reason = listing.judge_linked();
  if (!reason && settle) reason = settle(listing);
  if (!reason) reason = listing.finish();
  if (repo.budget) {
    settle_other_names(*repo.budget);
    ReadBudget::GitListing judged{reason, {}};
    judged.linked.assign(repo.budget->linked.begin() + static_cast<std::ptrdiff_t>(linked_before),
                         repo.budget->linked.end());
    repo.budget->git_listings.emplace(std::move(key), std::move(judged));
  }
  return reason;
}

std::optional<std::string> judge_printed(const Repo& repo, const Words& args, const Printed& printed) {
  return *list_printed(repo, args, printed, false);
}

// Whether a command prints its submodules' own changes: the last --submodule[=FORMAT] it is
// given, else for a porcelain command the diff.submodule setting (plumbing and format-patch do
// not read it).
Printed::Submodules submodule_format(const Words& args, bool reads_setting) {
  std::optional<Printed::Submodules> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (!git_option_word(word)) continue;
    if (word == "--submodule") given = Printed::Submodules::names;
    else if (word.starts_with("--submodule="))
      given = word.substr(12) == "diff" ? Printed::Submodules::changes : Printed::Submodules::names;
    else if (log_option(word).takes_value) ++i;
  }
  if (given) return *given;
  return reads_setting ? Printed::Submodules::by_setting : Printed::Submodules::names;
}

// The listing's own options: names, statuses, modes and whole ids only, full names, no program
// of the settings.
Words listing_head(std::initializer_list<std::string_view> sub) {
  Words head(sub.begin(), sub.end());
  for (std::string_view word : {"--raw", "-z", "--no-abbrev", "--no-ext-diff", "--no-textconv"}) head.emplace_back(word);
  return head;
}

// The changes between two trees or a tree and the folder, with names from the top of the work tree.
Words diff_listing() {
  Words head = listing_head({"diff"});
  head.push_back("--no-relative");
  return head;
}

// The command's words as the listing takes them: options that only shape the printing left out
// (with their values), every other word in its place. Nothing when an option is one the table
// does not know. `merges`: the command prints the changes of merges (-m, -c, --cc,
// --diff-merges, --remerge-diff, --first-parent), which the listing then takes against each parent.
std::optional<Words> selection_words(const Words& args, bool& merges) {
  Words kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (!git_option_word(word)) {
      kept.push_back(word);
      continue;
    }
    const GitOption option = log_option(word);
    if (!option.known) return std::nullopt;
    const std::string name = word.substr(0, word.find('='));
    std::string value;
    const bool has_value = option.takes_value && i + 1 < args.size();
    if (has_value) value = args[i + 1];
    else if (const auto equals = word.find('='); equals != std::string::npos) value = word.substr(equals + 1);
    if (name == "-m" || name == "-c" || name == "--cc" || name == "--remerge-diff" || name == "--first-parent" ||
        (name == "--diff-merges" && value != "off" && value != "none"))
      merges = true;
    if (!option.output_only) {
      kept.push_back(word);
      if (has_value) kept.push_back(value);
    }
    if (has_value) ++i;
  }
  return kept;
}

// A log-family listing: `head`, a merge against each parent when the command prints merges, the
// command's selection.
Listed list_selection(const Repo& repo, Words head, const Words& args, bool merges, const Printed& printed,
                      bool only_listings) {
  auto kept = selection_words(args, merges);
  if (!kept) return std::optional<std::string>(unreadable_text(repo.shown));
  if (merges) head.push_back("-m");
  head.insert(head.end(), kept->begin(), kept->end());
  return list_printed(repo, head, printed, only_listings);
}

std::optional<std::string> judge_selection(const Repo& repo, Words head, const Words& args, bool merges,
                                           const Printed& printed) {
  return *list_selection(repo, std::move(head), args, merges, printed, false);
}

std::optional<std::string> judge_log(const Repo& repo, const Words& args, bool folder_known, std::string_view sub) {
  // The listing takes the revisions as the command does: what they name is not asked.
  const FamilyWords words = family_options(args);
  if (!words.patch) return std::nullopt;
  // -L prints the line ranges of the files it names, judged as REV:PATH words are.
  if (!words.line_ranges.empty() && std::ranges::all_of(words.options, [](const std::string& o) {
        return o.starts_with("-L") || !log_option(o).patch;
      }))
    return std::nullopt;
  if (words.has("--stdin") || !folder_known) return unreadable_text(repo.shown);
  Words head = listing_head({sub});
  head.insert(head.begin() + 1, "--format=");
  head.push_back("--no-relative");
  return judge_selection(repo, head, args, false, Printed{submodule_format(args, true), false});
}

std::optional<std::string> judge_show(const Repo& repo, const Words& args, bool folder_known) {
  FamilyWords words = family_options(args);
  Words head = listing_head({"show"});
  head.insert(head.begin() + 1, "--format=");
  head.push_back("--no-relative");
  // show prints a merge's combined diff.
  const Printed printed{submodule_format(args, true), false};
  const bool lists = !(words.names_only && !words.patch) && !words.has("--stdin") && folder_known;
  // The listing of the words as given is the one needed when every word names a commit or a path,
  // as it nearly always does: git then prints raw records only. A tag, tree or blob prints other
  // text (a blob with no content prints none, and shows nothing), and only then is git asked
  // what each word names.
  if (lists && !words.ends.empty())
    if (auto as_given = list_selection(repo, head, args, true, printed, true)) return *as_given;
  family_objects(words, object_kinds(repo, words.ends));
  if (auto reason = judge_blobs(words.blobs)) return reason;
  if (words.names_only && !words.patch) return std::nullopt;
  if (words.has("--stdin") || !folder_known) return unreadable_text(repo.shown);
  // Trees print their names and blobs were judged by their paths: only commits print patches.
  if (words.commits.empty() && (!words.trees.empty() || !words.blobs.empty()) && !words.picks_refs)
    return std::nullopt;
  Words shown;
  for (const auto& word : args)
    if (std::ranges::find(words.trees, word) == words.trees.end() &&
        std::ranges::find(words.blobs, word) == words.blobs.end())
      shown.push_back(word);
  return judge_selection(repo, head, shown, true, printed);
}

// The revisions a diff compares: each tree, and each end of each commit word.
std::size_t diff_ends(const FamilyWords& words) {
  std::size_t ends = words.trees.size();
  for (const auto& commit : words.commits) ends += revision_ends(commit).size();
  return ends;
}

// Whether a diff's listing may be git comparing blobs the words name rather than trees: nothing
// listed, or at most two records (a blob pair, broken in two by -B) where a word is REV:PATH, a
// path is listed under a word's own name or an end of one (git names a blob pair so), or a side
// is the work tree's (a blob against a file), which no diff of two trees has.
bool may_compare_blobs(const RawListing& listing, const FamilyWords& words) {
  if (listing.records() > RawListing::kKeptRecords) return false;
  if (listing.records() == 0) return true;
  Words names = words.ends;
  for (const auto& word : words.positional) {
    if (revision_path(word)) return true;
    names.push_back(word);
    if (const auto dots = word.find(".."); dots != std::string::npos) {
      names.push_back(word.substr(0, dots));
      names.push_back(word.substr(dots + (word.compare(dots, 3, "...") == 0 ? 3 : 2)));
    }
  }
  for (const auto& record : listing.first_records()) {
    const char status = record.status.empty() ? ' ' : record.status.front();
    if ((null_id(record.new_id) && status != 'D') || (null_id(record.old_id) && status != 'A')) return true;
    for (const auto& path : record.paths)
      if (std::ranges::find(names, path) != names.end()) return true;
  }
  return false;
}

std::optional<std::string> judge_diff(const Repo& repo, const Words& args, bool folder_known, ReadBudget& budget) {
  if (std::ranges::find(args, "--no-index") != args.end()) {
    // Files and folders of the file system, named as words (judged as such); a folder's files are read.
    for (const auto& word : args) {
      if (git_option_word(word)) continue;
      const fs::path path = fs::path(word).is_absolute() ? fs::path(word) : repo.folder / word;
      auto real = base::resolve_with_symlinks(path);
      std::error_code error;
      if (!real || !base::path_inside(*real, repo.project) || !fs::is_directory(*real, error)) continue;
      if (auto reason = read_walk_outside(*real, repo.project, word, budget)) return reason;
    }
    return std::nullopt;
  }
  FamilyWords words = family_options(args);
  const bool cached = words.has("--cached") || words.has("--staged");
  const auto listed = [&](bool worktree, const Settle& settle) -> std::optional<std::string> {
    Words head = listing_head({"diff"});
    head.push_back("--no-relative");
    bool merges = false;
    const auto kept = selection_words(args, merges);
    if (!kept) return unreadable_text(repo.shown);
    head.insert(head.end(), kept->begin(), kept->end());
    return *list_printed(repo, head, Printed{submodule_format(args, true), worktree}, false, settle);
  };
  // Of two revisions at most as the words are written ("A B", "A..B", "A", none), git is not asked
  // first what each word names: the listing of the words as given is what the command prints,
  // unless they name blobs, which it lists as one pair (two where -B breaks it) and then prints
  // whole. Only such a short listing, or one of submodules whose new side (a commit or their work
  // tree) the command's printing depends on, asks git what the words name.
  if (folder_known && !(words.names_only && !words.patch) && words.ends.size() <= 2) {
    const Settle settle = [&](RawListing& listing) -> std::optional<std::string> {
      if (!(words.ends.size() == 2 && !cached && listing.lists_submodules()) && !may_compare_blobs(listing, words))
        return std::nullopt;
      FamilyWords known = words;
      family_objects(known, object_kinds(repo, known.ends));
      if (auto reason = judge_blobs(known.blobs)) return reason;
      listing.set_worktree(!cached && diff_ends(known) < 2);
      return std::nullopt;
    };
    return listed(!cached && words.ends.size() < 2, settle);
  }
  family_objects(words, object_kinds(repo, words.ends));
  if (auto reason = judge_blobs(words.blobs)) return reason;
  if (words.names_only && !words.patch) return std::nullopt;
  if (!folder_known) return unreadable_text(repo.shown);
  // Of more than two commits git prints a combined diff, whose names are the result's only.
  const std::size_t ends = diff_ends(words);
  if (ends > 2) {
    Words trees = words.trees;
    for (const auto& commit : words.commits)
      for (auto& end : revision_ends(commit)) trees.push_back(end);
    return judge_trees(repo, trees, budget);
  }
  // Against one commit, or the index, the new side is the work tree.
  return listed(!cached && ends < 2, {});
}

// diff-tree, diff-index and diff-files with a patch: their own listing of names.
std::optional<std::string> judge_plumbing_diff(const Repo& repo, const std::string& sub, const Words& args,
                                               bool folder_known) {
  if (std::ranges::find(args, "--stdin") != args.end() || !folder_known) return unreadable_text(repo.shown);
  Words head = listing_head({sub});
  if (sub == "diff-tree") {
    head.push_back("-r");
    head.push_back("--no-commit-id");
  }
  // diff-index's -m means something else; its merges are the index's.
  const bool worktree = sub == "diff-files" || (sub == "diff-index" && std::ranges::find(args, "--cached") == args.end());
  return judge_selection(repo, head, args, false, Printed{submodule_format(args, false), worktree});
}

// git stash show: the stash's changes, and with -u or --only-untracked its untracked files.
std::optional<std::string> judge_stash_show(const Repo& repo, const Words& args, bool folder_known) {
  if (!folder_known) return unreadable_text(repo.shown);
  Words head = listing_head({"stash", "show"});
  Words rest;
  for (const auto& word : args) {
    if (word == "-u" || word == "--include-untracked" || word == "--only-untracked" ||
        word == "--no-include-untracked")
      head.push_back(word);
    else
      rest.push_back(word);
  }
  return judge_selection(repo, head, rest, false, Printed{submodule_format(args, true), false});
}

// git format-patch: the commits it writes (merges left out), listed as git log lists them. A
// single revision without a count is everything since it ("R..HEAD"). Nothing when it holds an
// option this reading does not know, or one printing other commits (--range-diff, --interdiff).
std::optional<std::optional<std::string>> judge_format_patch(const Repo& repo, const Words& args, bool folder_known) {
  static constexpr std::string_view kFlags[] = {
      "--stdout", "--cover-letter", "--no-cover-letter", "-n", "--numbered", "-N", "--no-numbered", "-s",
      "--signoff", "--no-signoff", "-k", "--keep-subject", "--thread", "--no-thread", "--attach", "--no-attach",
      "--inline", "--no-inline", "--zero-commit", "--no-stat", "--ignore-if-in-upstream", "--no-binary", "--quiet",
      "--progress", "--numbered-files", "--rfc", "--no-to", "--no-cc", "--no-signature", "--from",
      "--cover-from-description", "--no-base"};
  static constexpr std::string_view kValues[] = {"-o", "--output-directory", "--subject-prefix", "-v", "--reroll-count",
                                                 "--start-number", "--suffix", "--in-reply-to", "--to", "--cc",
                                                 "--add-header", "--base", "--signature", "--creation-factor"};
  Words selection;
  Words revisions;
  bool counted = false;
  bool root = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      selection.insert(selection.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (!git_option_word(word)) {
      revisions.push_back(word);
      continue;
    }
    const std::string name = word.substr(0, word.find('='));
    if (command_words::listed(kFlags, name)) continue;
    if (command_words::listed(kValues, name)) {
      if (word.find('=') == std::string::npos && i + 1 < args.size()) ++i;
      continue;
    }
    const GitOption option = log_option(word);
    if (!option.known || option.picks_refs) return std::nullopt;
    if (name == "--root") root = true;
    if (name == "--max-count" || (name.size() > 1 && std::isdigit(static_cast<unsigned char>(name[1])))) counted = true;
    if (!option.output_only) {
      selection.push_back(word);
      if (option.takes_value && i + 1 < args.size()) selection.push_back(args[++i]);
    } else if (option.takes_value && i + 1 < args.size()) {
      ++i;
    }
  }
  if (!folder_known) return unreadable_text(repo.shown);
  if (!counted && !root && revisions.size() == 1 && revisions[0].find("..") == std::string::npos &&
      !revisions[0].starts_with('^'))
    revisions[0] += "..HEAD";
  Words head = listing_head({"log"});
  head.insert(head.begin() + 1, {"--format=", "--no-merges", "--no-relative"});
  head.insert(head.end(), revisions.begin(), revisions.end());
  head.insert(head.end(), selection.begin(), selection.end());
  return judge_printed(repo, head, Printed{submodule_format(args, false), false});
}

// The changes a command shows from the index and the work tree: with `staged` those between
// `tree` (HEAD when none) and the index, with `worktree` those between the index and the work
// tree; limited by `pathspecs` (the user's) when there are any.
std::optional<std::string> judge_changes(const Repo& repo, const Words& pathspecs, const std::optional<std::string>& tree,
                                         bool staged, bool worktree, Printed::Submodules submodules) {
  const auto listed = [&](bool cached) {
    Words head = diff_listing();
    if (cached) {
      head.push_back("--cached");
      if (tree) head.push_back(*tree);
    }
    if (!pathspecs.empty()) {
      head.push_back("--");
      head.insert(head.end(), pathspecs.begin(), pathspecs.end());
    }
    return judge_printed(repo, head, Printed{submodules, !cached});
  };
  if (staged)
    if (auto reason = listed(true)) return reason;
  return worktree ? listed(false) : std::nullopt;
}

// The hunks that add, commit, checkout, reset, restore and stash show with -p (or add's and
// commit's --interactive): of the changes between the tree they take from (HEAD, or the one
// given) and the index and work tree, limited by their pathspecs. An option this reading does
// not know leaves what they show unknown: then every file of HEAD and the index is judged.
std::optional<std::string> judge_hunks(const Repo& repo, const std::string& sub, const Words& given, bool folder_known,
                                       ReadBudget& budget) {
  static constexpr std::string_view kFlags[] = {
      "-p", "--patch", "-q", "--quiet", "-v", "--verbose", "-n", "--dry-run", "-f", "--force", "-u", "--update",
      "-A", "--all", "--no-all", "--ignore-removal", "--no-ignore-removal", "-N", "--intent-to-add", "--refresh",
      "--ignore-errors", "--ignore-missing", "--sparse", "--renormalize", "-i", "--interactive", "-a", "-s",
      "--signoff", "--no-verify", "--amend", "--allow-empty", "--no-edit", "-k", "--keep-index",
      "--no-keep-index", "-S", "--staged", "-W", "--worktree", "--no-overlay", "-e", "--edit"};
  // Commit's and stash's values (a message, a commit to take one from, an author, a date).
  static constexpr std::string_view kValues[] = {"-m", "--message", "-C", "-c", "--author", "--date"};
  Words args = given;
  // "git stash -p" is "git stash push -p"; "git stash save" takes a message, not pathspecs.
  bool message_words = false;
  if (sub == "stash" && !args.empty() && !git_option_word(args[0])) {
    message_words = args[0] == "save";
    args.erase(args.begin());
  }
  const bool takes_tree = sub == "checkout" || sub == "reset";
  bool known = true;
  bool interactive = false;
  bool staged_only = false;  // restore --staged
  bool worktree_too = false;  // restore --worktree
  std::optional<std::string> tree;
  Words positional;
  bool after_dashes = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (after_dashes || !git_option_word(word)) {
      positional.push_back(word);
      continue;
    }
    if (word == "--") {
      after_dashes = true;
      // A tree is named before "--" only.
      if (takes_tree && !positional.empty() && !tree) {
        tree = positional.front();
        positional.erase(positional.begin());
      }
      continue;
    }
    const auto equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (sub == "restore" && (name == "-s" || name == "--source")) {
      if (equals != std::string::npos) tree = word.substr(equals + 1);
      else if (i + 1 < args.size()) tree = args[++i];
      continue;
    }
    if (sub == "restore" && word.starts_with("-s") && word.size() > 2) {
      tree = word.substr(2);
      continue;
    }
    if (word == "-i" || word == "--interactive") interactive = true;
    if (sub == "restore" && (word == "-S" || word == "--staged")) staged_only = true;
    if (sub == "restore" && (word == "-W" || word == "--worktree")) worktree_too = true;
    if (sub == "commit" || sub == "stash") {
      if (command_words::listed(kValues, word)) {
        ++i;
        continue;
      }
      if (command_words::listed(kValues, name) || command_words::listed(kValues, word.substr(0, 2))) continue;
    }
    if (!command_words::listed(kFlags, word)) known = false;
  }
  if (!known || !folder_known) {
    if (auto reason = judge_trees(repo, {"HEAD"}, budget)) return reason;
    return judge_index(repo, std::nullopt, budget);
  }
  if (message_words) positional.clear();
  // checkout -p and reset -p take a tree first when the word names one.
  if (takes_tree && !tree && !positional.empty()) {
    const auto kinds = known_object_kinds(repo, {positional.front()});
    if (!kinds) return unreadable_text(repo.shown);
    if (kinds->front() == "commit" || kinds->front() == "tree") {
      tree = positional.front();
      positional.erase(positional.begin());
    }
  }
  const auto names = Printed::Submodules::names;
  // add -p and commit -p offer the work tree's changes; their --interactive shows the staged too.
  if (sub == "add" || sub == "commit") return judge_changes(repo, positional, std::nullopt, interactive, true, names);
  if (sub == "reset") return judge_changes(repo, positional, tree, true, false, names);
  if (sub == "restore") {
    // restore takes from the index, or with --staged (and --source) from HEAD (or that tree).
    if (staged_only && !worktree_too) return judge_changes(repo, positional, tree, true, false, names);
    if (!staged_only && !tree) return judge_changes(repo, positional, std::nullopt, false, true, names);
  }
  return judge_changes(repo, positional, tree, true, true, names);
}

// The submodules a tree (or, for none, the index) records, by path below the top and commit.
std::optional<std::vector<std::pair<std::string, std::string>>> recorded_submodules(const Repo& repo,
                                                                                     const std::string& tree,
                                                                                     bool whole_index = false) {
  // A REV:PATH tree lists its names below that path.
  const std::string below = revision_path(tree).value_or("");
  const std::string prefix = below.empty() || below.ends_with('/') ? below : below + "/";
  // Read as it comes: a large index or tree is no reason to ask.
  // Below the top the index is listed only for the folder git runs in, unless told the whole.
  Words args = tree.empty() ? Words{"ls-files", "--stage", "--full-name", "-z"}
                            : Words{"ls-tree", "-r", "--full-tree", "-z", tree};
  if (tree.empty() && whole_index) args.insert(args.end(), {"--", ":/"});
  std::vector<std::pair<std::string, std::string>> found;
  const auto streamed = stream_git(repo, args, false, [&](std::string_view entry) {
    // "MODE ID STAGE\tPATH" of the index, "MODE TYPE ID\tPATH" of a tree.
    const auto tab = entry.find('\t');
    if (tab == std::string_view::npos || !entry.starts_with("160000 ")) return true;
    const std::string_view fields = entry.substr(7, tab - 7);
    const std::string_view id = tree.empty() ? fields.substr(0, fields.find(' ')) : fields.substr(fields.find(' ') + 1);
    found.emplace_back(prefix + std::string(entry.substr(tab + 1)), std::string(id));
    return true;
  });
  if (streamed != Streamed::whole) return std::nullopt;
  return found;
}

// git grep --recurse-submodules (or submodule.recurse) searches the files of each checked-out
// submodule too: of the commits the trees record, or of its index, and so on down.
std::optional<std::string> judge_grepped_submodules(const Repo& repo, const Words& trees, ReadBudget& budget) {
  Words each = trees;
  if (each.empty()) each.emplace_back();
  for (const auto& tree : each) {
    const auto submodules = recorded_submodules(repo, tree);
    if (!submodules) return unreadable_text(repo.shown);
    for (const auto& [path, commit] : *submodules) {
      std::optional<std::string> asked;
      auto inner = submodule_repo(repo, path, asked, true);
      if (asked) return asked;
      // Only a checked-out submodule is searched in the index or the work tree.
      if (!inner) {
        if (tree.empty()) continue;
        return unreadable_text(repo.shown);
      }
      if (inner->depth > kDeepestSubmodule) return unreadable_text(repo.shown);
      if (!base::path_inside(inner->top, repo.project)) return outside_text(path);
      if (auto reason = tree.empty() ? judge_index(*inner, std::nullopt, budget) : judge_tree(*inner, commit, "", budget))
        return reason;
      if (auto reason = judge_grepped_submodules(*inner, tree.empty() ? Words{} : Words{commit}, budget)) return reason;
    }
  }
  return std::nullopt;
}

std::optional<std::string> judge_grep(const Repo& repo, const Words& args, bool folder_known, ReadBudget& budget) {
  const auto takes_value = grep_value_options();
  bool pattern_given = false;
  bool untracked = false;
  bool no_index = false;
  std::optional<bool> recursive;  // --[no-]recurse-submodules, else submodule.recurse
  bool cached = false;
  Words positional;
  Words after;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      after.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (!git_option_word(word)) {
      positional.push_back(word);
      continue;
    }
    const std::string name = word.substr(0, word.find('='));
    if (name == "-e" || name == "-f" || name == "--file" || (word.starts_with("-e") && word.size() > 2) ||
        (word.starts_with("-f") && word.size() > 2))
      pattern_given = true;
    if (names_long_option(name, "--untracked") || names_long_option(name, "--no-index")) untracked = true;
    if (names_long_option(name, "--no-index")) no_index = true;
    if (names_long_option(name, "--recurse-submodules")) recursive = true;
    if (names_long_option(name, "--no-recurse-submodules")) recursive = false;
    if (names_long_option(name, "--cached")) cached = true;
    if (command_words::listed(takes_value, word) && i + 1 < args.size()) ++i;
  }
  if (!pattern_given && !positional.empty()) positional.erase(positional.begin());
  Words ends;
  for (const auto& word : positional) ends.push_back(word);
  const auto kinds = object_kinds(repo, ends);
  Words trees;
  std::size_t first_path = positional.size();
  for (std::size_t k = 0; k < positional.size(); ++k) {
    if (kinds[k].empty() || kinds[k] == "blob") {
      first_path = k;
      break;
    }
    trees.push_back(positional[k]);
  }
  Words pathspecs(positional.begin() + static_cast<std::ptrdiff_t>(first_path), positional.end());
  pathspecs.insert(pathspecs.end(), after.begin(), after.end());
  if (!no_index) {
    if (!recursive) {
      const auto recurse = setting(repo, "submodule.recurse", "bool");
      if (!recurse) return unreadable_text(repo.shown);
      recursive = *recurse == "true";
    }
    if (*recursive)
      if (auto reason = judge_grepped_submodules(repo, trees, budget)) return reason;
  }
  if (!trees.empty()) return judge_trees(repo, trees, budget);
  if (untracked && !cached)
    if (auto reason = read_walk_outside(repo.folder, repo.project, repo.shown, budget)) return reason;
  std::optional<Words> users;
  if (folder_known && !pathspecs.empty()) users = pathspecs;
  return judge_index(repo, users, budget);
}

std::optional<std::string> judge_archive(const Repo& repo, const Words& args, ReadBudget& budget) {
  static constexpr std::string_view kValues[] = {"--format", "--prefix", "-o", "--output", "--remote", "--exec",
                                                 "--add-file", "--add-virtual-file", "--mtime"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "-l" || word == "--list") return std::nullopt;
    if (git_option_word(word)) {
      if (command_words::listed(kValues, word)) ++i;
      continue;
    }
    if (word == "--") break;
    return judge_trees(repo, {word}, budget);
  }
  return std::nullopt;
}

std::optional<std::string> judge_cat_file(const Repo& repo, const Words& args) {
  static constexpr std::string_view kTypes[] = {"blob", "tree", "commit", "tag"};
  bool contents = false;
  Words objects;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.starts_with("--batch") && !word.starts_with("--batch-check") && word != "--batch-all-objects")
      return unreadable_text(repo.shown);
    if (word == "-p" || word == "--textconv" || word == "--filters" || (i == 0 && command_words::listed(kTypes, word))) {
      contents = true;
      continue;
    }
    if (!git_option_word(word)) objects.push_back(word);
  }
  if (!contents) return std::nullopt;
  const auto kinds = object_kinds(repo, objects);
  for (std::size_t k = 0; k < objects.size(); ++k)
    if ((kinds[k] == "blob" || kinds[k].empty()) && !revision_path(objects[k]) && !command_words::listed(kTypes, objects[k]))
      return unreadable_text(objects[k]);
  return std::nullopt;
}

// git's own commands that print no kept file's content (or print only what their words name,
// judged as words), beside those read above.
constexpr std::string_view kQuietCommands[] = {
    "add",         "am",           "apply",         "bisect",      "blame",        "annotate",      "branch",
    "check-attr",  "check-ignore", "check-mailmap", "checkout",    "cherry",       "cherry-pick",   "clean",
    "clone",       "commit",       "commit-graph",  "commit-tree", "config",       "count-objects", "describe",
    "fetch",       "for-each-ref", "fsck",          "gc",          "hash-object",  "help",          "init",
    "ls-files",    "ls-remote",    "ls-tree",       "maintenance", "merge",        "merge-base",    "mktag",
    "mktree",      "mv",           "name-rev",      "notes",       "prune",        "pull",          "push",
    "read-tree",   "rebase",       "remote",        "repack",      "replace",      "reset",         "restore",
    "rev-list",    "rev-parse",    "revert",        "rm",          "shortlog",     "show-branch",   "show-ref",
    "sparse-checkout", "submodule", "switch",       "symbolic-ref", "tag",         "update-index",  "update-ref",
    "var",         "verify-commit", "verify-pack",  "verify-tag",  "version",      "worktree",      "write-tree",
    "init-db",     "interpret-trailers", "stripspace", "column",   "mailinfo"};

// The commands whose -p / --patch shows the hunks of changed files to choose from (of those
// above, and stash's push).
constexpr std::string_view kHunkCommands[] = {"add", "checkout", "commit", "reset", "restore", "stash"};

// Whether the command may print a kept file's contents at all, from its options alone (git is
// asked nothing for the others).
bool may_print(const std::string& sub, const Words& args) {
  Words options;
  bool positional = false;
  for (const auto& word : args) {
    if (word == "--") break;
    if (git_option_word(word)) options.push_back(word);
    else positional = true;
  }
  const auto any = [&](auto&& test) { return std::ranges::any_of(options, test); };
  const auto patch = [](const std::string& w) { return log_option(w).patch; };
  const auto names_only = [](const std::string& w) { return log_option(w).names_only; };
  if (sub == "log" || sub == "whatchanged" || sub == "diff-tree" || sub == "diff-index" || sub == "diff-files")
    return any(patch);
  if (sub == "reflog")
    return !(!args.empty() && (args[0] == "expire" || args[0] == "delete" || args[0] == "exists")) && any(patch);
  // show's words may name blobs, whatever its options.
  if (sub == "show") return positional || any(patch) || !any(names_only);
  if (sub == "diff") return any(patch) || !any(names_only);
  if (sub == "status") return status_verbose(args);
  if (sub == "stash") return !args.empty() && (args[0] == "show" || (args[0] == "list" && any(patch)));
  if (sub == "archive")
    return std::ranges::none_of(args, [](const std::string& w) { return w == "-l" || w == "--list"; });
  if (sub == "cat-file")
    return std::ranges::any_of(args, [](const std::string& w) {
      return w == "-p" || w == "--textconv" || w == "--filters" || w == "blob" || w == "tree" || w == "commit" ||
             w == "tag" || (w.starts_with("--batch") && !w.starts_with("--batch-check"));
    });
  return true;
}

// git commit --dry-run (or --long) with -v: it prints the changes it would commit, as status -v
// does; with --short, --porcelain or -z it prints names only.
bool commit_preview(const std::string& sub, const Words& args) {
  if (sub != "commit" || status_verbosity(args) == 0) return false;
  bool dry = false;
  for (const auto& word : args) {
    if (word == "--") break;
    if (word == "--short" || word == "--porcelain" || word == "-z" || word == "--null") return false;
    if (word == "--dry-run" || word == "--long") dry = true;
  }
  return dry;
}

// What that preview prints: the staged changes against HEAD (its parent with --amend), and those
// of the work tree where the commit takes them (-a, -i, -o, paths, -vv).
std::optional<std::string> judge_commit_preview(const Repo& repo, const Words& args, bool folder_known) {
  static constexpr std::string_view kValues[] = {"-m", "--message", "-F", "--file", "-C", "--reuse-message", "-c",
                                                 "--reedit-message", "--author", "--date", "-t", "--template",
                                                 "--cleanup", "--fixup", "--squash", "--trailer"};
  if (!folder_known) return unreadable_text(repo.shown);
  bool worktree = status_verbosity(args) > 1;
  bool amend = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--amend") amend = true;
    if (!git_option_word(word) || word == "--" || word == "-a" || word == "--all" || word == "-i" ||
        word == "--include" || word == "-o" || word == "--only" || word.starts_with("--pathspec-from-file") ||
        (word.starts_with('-') && !word.starts_with("--") && word.find('a') != std::string::npos))
      worktree = true;
    if (command_words::listed(kValues, word)) ++i;
  }
  return judge_changes(repo, {}, amend ? std::optional<std::string>("HEAD^") : std::nullopt, true, worktree,
                       Printed::Submodules::by_setting);
}

// The GIT_ variables in front, and whether something in front changes the folder it runs in.
void read_front(const ProgramRun& run, Repo& repo, bool& folder_known) {
  for (const auto& word : run.prefix) {
    if (word == "-C" || word.starts_with("--chdir") || (word.starts_with("-C") && word.size() > 2)) folder_known = false;
    const auto equals = word.find('=');
    if (equals == std::string::npos || git_option_word(word)) continue;
    const std::string name = word.substr(0, equals);
    process::EnvChange change{name, word.substr(equals + 1)};
    // The settings' own variables and the folders their files are found by.
    if (name.starts_with("GIT_CONFIG") || name == "HOME" || name == "XDG_CONFIG_HOME") repo.settings_env.push_back(change);
    if (command_words::listed(kPlaceVariables, name)) repo.env.push_back(std::move(change));
    else if (command_words::listed(kPathspecVariables, name)) repo.pathspec_env.push_back(std::move(change));
  }
}

}  // namespace

namespace {

bool add_submodule_folders(const Repo& repo, std::vector<std::string>& folders, bool whole_tree = false) {
  const auto submodules = recorded_submodules(repo, "", whole_tree);
  if (!submodules) return false;
  for (const auto& [path, commit] : *submodules) {
    std::optional<std::string> asked;
    // foreach runs the command in the submodule's folder, where its git finds its own work tree.
    auto inner = submodule_repo(repo, path, asked, true);
    if (!inner) continue;  // not checked out: foreach passes it by
    if (inner->depth > kDeepestSubmodule) return false;
    folders.push_back(inner->folder.string());
    if (!add_submodule_folders(*inner, folders)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> submodule_folders(std::string_view folder, ReadBudget& budget,
                                                          bool whole_tree) {
  Repo repo;
  repo.budget = &budget;
  auto real = base::resolve_with_symlinks(fs::path(folder));
  if (!real) return std::nullopt;
  repo.folder = repo.top = *real;
  const auto place = find_place(repo, true);
  if (!place || !place->repository) return std::nullopt;
  repo.top = fs::path(place->top);
  std::vector<std::string> folders;
  if (!add_submodule_folders(repo, folders, whole_tree)) return std::nullopt;
  return folders;
}

namespace {

std::optional<std::string> judge_git(const ProgramRun& run, std::string_view project, std::string_view folder_in,
                                     ReadBudget& budget) {
  if (run.program != "git" || project.empty()) return std::nullopt;
  bool folder_known = !folder_in.empty();
  Repo repo;
  repo.budget = &budget;
  repo.line = read_git_line(run.words);
  const std::string& sub = repo.line.sub;
  if (sub.empty()) return std::nullopt;
  for (const auto& word : run.words) repo.shown += (repo.shown.empty() ? "" : " ") + word;
  repo.settings = repo.line.settings;
  read_front(run, repo, folder_known);

  const Words& given = repo.line.args;
  // stash's -p is push's ("git stash -p", "git stash push -p"), not show's or list's.
  const bool stash_push = sub == "stash" && !given.empty() &&
                          (git_option_word(given[0]) || given[0] == "push" || given[0] == "save");
  const bool hunks = command_words::listed(kHunkCommands, sub) && (sub != "stash" || stash_push) &&
                     std::ranges::any_of(given, [](const std::string& word) {
                       return word == "-p" || word == "--patch" || word == "-i" || word == "--interactive";
                     });
  const bool preview = commit_preview(sub, given);
  const bool quiet = !hunks && !preview && (command_words::listed(kQuietCommands, sub) || !may_print(sub, repo.line.args));
  const bool revision_words = std::ranges::any_of(repo.line.args, [](const std::string& word) {
    return revision_path(word).has_value() || word.starts_with("-L");
  });
  if (quiet && !revision_words) return std::nullopt;
  // Settings of the command's own in front (GIT_CONFIG_COUNT and the like) may change what it
  // prints; the guard's listings do not read them.
  if (!quiet && !repo.settings_env.empty()) return unreadable_text(repo.shown);

  auto root = base::resolve_with_symlinks(fs::path(project));
  if (!root) return std::nullopt;
  repo.project = *root;
  fs::path folder = fs::path(folder_known ? folder_in : project);
  for (const auto& step : repo.line.folders) folder = fs::path(step).is_absolute() ? fs::path(step) : folder / step;
  auto real_folder = base::resolve_with_symlinks(folder);
  if (!real_folder) return std::nullopt;
  repo.folder = *real_folder;
  const auto place = find_place(repo, true);
  // Git was not given the time to say where the repository is.
  if (!place) return unreadable_text(repo.shown);
  // No repository: git prints nothing it keeps.
  if (!place->repository) return std::nullopt;
  repo.top = fs::path(place->top);
  repo.empty_tree = place->empty_tree;
  if (!base::path_inside(repo.top, repo.project)) {
    if (!base::path_inside(repo.project, repo.top)) return outside_text(repo.top.string());
    repo.project_in_top = repo.project.lexically_relative(repo.top).generic_string();
  }

  // REV:PATH words, and the files -L reads, by their paths.
  for (std::size_t i = 0; i < repo.line.args.size(); ++i) {
    const std::string& word = repo.line.args[i];
    if (word.starts_with("-L")) {
      // "start,end:file" or ":name:file": the file after the last colon, from the folder it runs in.
      const std::string value = word.size() > 2 ? word.substr(2) : i + 1 < repo.line.args.size() ? repo.line.args[++i] : "";
      if (value.find(':') == std::string::npos) continue;
      if (auto reason = judge_path(repo, "./" + value.substr(value.rfind(':') + 1), value)) return reason;
      continue;
    }
    if (auto reason = judge_revision_path(repo, word)) return reason;
  }
  if (quiet) return std::nullopt;
  if (hunks) return judge_hunks(repo, sub, repo.line.args, folder_known, budget);
  if (preview) return judge_commit_preview(repo, repo.line.args, folder_known);

  const Words& args = repo.line.args;
  if (sub == "log" || sub == "whatchanged") return judge_log(repo, args, folder_known, sub);
  if (sub == "reflog") {
    if (!args.empty() && (args[0] == "expire" || args[0] == "delete" || args[0] == "exists")) return std::nullopt;
    // "git reflog [show]" is "git log -g".
    Words shown = {"-g"};
    shown.insert(shown.end(), args.begin() + (!args.empty() && args[0] == "show" ? 1 : 0), args.end());
    return judge_log(repo, shown, folder_known, "log");
  }
  if (sub == "show") return judge_show(repo, args, folder_known);
  if (sub == "diff") return judge_diff(repo, args, folder_known, budget);
  if (sub == "grep") return judge_grep(repo, args, folder_known, budget);
  if (sub == "archive") return judge_archive(repo, args, budget);
  if (sub == "cat-file") return judge_cat_file(repo, args);
  if (sub == "status") {
    // -v prints the staged changes, -vv those of the work tree too, whatever the pathspecs.
    const int verbosity = status_verbosity(args);
    if (verbosity == 0) return std::nullopt;
    if (!folder_known) return unreadable_text(repo.shown);
    return judge_changes(repo, {}, std::nullopt, true, verbosity > 1, Printed::Submodules::by_setting);
  }
  if (sub == "stash") {
    const std::string action = args.empty() ? "push" : args[0];
    const Words rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (action == "show") return judge_stash_show(repo, rest, folder_known);
    if (action == "list") {
      // "git stash list" is "git log -g" of refs/stash.
      if (!family_options(rest).patch) return std::nullopt;
      Words shown = {"-g"};
      shown.insert(shown.end(), rest.begin(), rest.end());
      shown.push_back("refs/stash");
      return judge_log(repo, shown, folder_known, "log");
    }
    return std::nullopt;
  }
  if (sub == "diff-tree" || sub == "diff-index" || sub == "diff-files") {
    const bool patch = std::ranges::any_of(args, [](const std::string& w) { return git_option_word(w) && log_option(w).patch; });
    return patch ? judge_plumbing_diff(repo, sub, args, folder_known) : std::nullopt;
  }
  if (sub == "format-patch")
    if (auto judged = judge_format_patch(repo, args, folder_known)) return *judged;
  // The patches of a submodule's own files come from another repository's history.
  if (std::ranges::any_of(args, [](const std::string& word) { return word == "--submodule=diff"; }))
    return unreadable_text(repo.shown);
  // format-patch, fast-export, bundle, range-diff, request-pull, an alias or a git-* program of
  // the user's: whatever the repository keeps.
  return judge_everything(repo, budget);
}

}  // namespace

std::optional<std::string> git_outside(const ProgramRun& run, std::string_view project, std::string_view folder,
                                       ReadBudget& budget) {
  auto reason = judge_git(run, project, folder, budget);
  settle_other_names(budget);
  return reason;
}

}  // namespace kestrune::commands::permissions
