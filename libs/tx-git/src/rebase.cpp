#include "tx_git/rebase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/utf8.h"
#include "tx_git/run_git.h"
#include "tx_git/run_git_forms.h"
#include "tx_git/text_rules.h"

namespace tx_git {
namespace {

namespace fs = std::filesystem;

bool is_commit_hash(std::string_view text) {
  if (text.size() < 4 || text.size() > 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// `text` as one word for the shell.
std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// A new, empty file of our own in the temporary folder.
std::expected<fs::path, std::string> make_todo_file() {
  std::error_code error;
  auto folder = fs::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  std::string pattern = (folder / "tx-git-rebase-todo-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  ::close(fd);
  return fs::path(pattern);
}

bool is_folder(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint32_t read_count(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::ostringstream text;
  text << in.rdbuf();
  return read_u32(kestrune::base::trim_whitespace(text.str()));
}

std::string decoded_trimmed(std::string_view bytes) {
  return std::string(kestrune::base::trim_whitespace(kestrune::base::to_utf8_lossy(bytes)));
}

}  // namespace

std::string rebase_todo_text(const std::vector<RebaseAction>& steps) {
  std::string text;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& action = steps[i].action;
    const bool known = action == "pick" || action == "drop" || action == "fixup" || action == "squash";
    if (i > 0) text += '\n';
    text += (known ? action : std::string("pick")) + " " + steps[i].sha;
  }
  return text + "\n";
}

std::expected<GitRebaseResult, GitError> rebase_interactive(std::string_view repo_dir, std::string_view base,
                                                            const std::vector<RebaseAction>& steps) {
  // A step is a bare hash: a line feed in it would add a line (an exec) of its own.
  for (const auto& step : steps)
    if (!is_commit_hash(step.sha)) return std::unexpected(GitError::other("Invalid rebase step: " + step.sha));

  auto todo = make_todo_file();
  if (!todo) return std::unexpected(GitError::io("Failed to write rebase todo: " + todo.error()));
  {
    std::ofstream out(*todo, std::ios::binary | std::ios::trunc);
    out << rebase_todo_text(steps);
    out.flush();
    if (!out) {
      const std::string reason = std::strerror(errno);
      std::error_code ignored;
      fs::remove(*todo, ignored);
      return std::unexpected(GitError::io("Failed to write rebase todo: " + reason));
    }
  }

  // The file's name as it is: the temporary folder's need not be UTF-8.
  const std::string editor = "cp " + shell_quoted(todo->string());
  auto ran = run_git_with_env(repo_dir, {"rebase", "-i", "--end-of-options", std::string(base)}, "GIT_SEQUENCE_EDITOR",
                              editor);
  std::error_code ignored;
  fs::remove(*todo, ignored);
  if (!ran) return std::unexpected(std::move(ran.error()));

  if (ran->exit_code == 0) return GitRebaseResult{true, decoded_trimmed(ran->out)};
  // git gives some reasons on standard output alone.
  std::string error = decoded_trimmed(ran->err);
  if (error.empty()) error = decoded_trimmed(ran->out);
  (void)run_git_trimmed(repo_dir, {"rebase", "--abort"});
  return GitRebaseResult{false, error.empty() ? std::string("Rebase failed") : std::move(error)};
}

namespace {

// The paths git gives for state files `names` of the repository at `repo_dir` (relative ones
// joined to it); nothing when git fails or its answer does not read.
std::vector<fs::path> state_paths(std::string_view repo_dir, const std::vector<std::string_view>& names) {
  std::vector<std::string> args = {"rev-parse"};
  for (auto name : names) {
    args.emplace_back("--git-path");
    args.emplace_back(name);
  }
  // Undecoded: the folder's name need not be UTF-8.
  const auto output = run_git_for_path(repo_dir, args);
  if (!output) return {};
  // One path per line, each ending in the name asked for. All of these lie in the work tree's
  // own git folder, so they share one folder part, and the lengths give it even when the folder's
  // path holds a line feed.
  std::size_t names_length = 0;
  for (auto name : names) names_length += name.size();
  const std::size_t total = output->size() + 1;  // the last line feed was trimmed
  if (total < names_length + names.size() || (total - names_length - names.size()) % names.size() != 0) return {};
  const std::size_t folder_length = (total - names_length - names.size()) / names.size();
  std::vector<fs::path> paths;
  std::string_view rest = *output;
  for (auto name : names) {
    const auto line = rest.substr(0, std::min(rest.size(), folder_length + name.size()));
    if (!line.ends_with(name) || line.substr(0, folder_length) != output->substr(0, folder_length)) return {};
    const fs::path path(line);
    paths.push_back(path.is_absolute() ? path : fs::path(repo_dir) / path);
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
  }
  return paths;
}

bool state_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

GitOperationProgress merge_status(std::string_view repo_dir) {
  // git names the state files: in a linked work tree they lie in its folder below the main
  // repository's git folder, not in a ".git" folder of its own (there ".git" is a file).
  const auto paths =
      state_paths(repo_dir, {"rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"});
  GitOperationProgress progress;
  if (paths.size() != 5) return progress;
  if (is_folder(paths[0])) {
    progress = {true, "rebase", read_count(paths[0] / "msgnum"), read_count(paths[0] / "end")};
  } else if (is_folder(paths[1])) {
    progress = {true, "rebase", read_count(paths[1] / "next"), read_count(paths[1] / "last")};
  } else if (state_exists(paths[2])) {
    progress = {true, "merge", 0, 0};
  } else if (state_exists(paths[3])) {
    progress = {true, "cherry-pick", 0, 0};
  } else if (state_exists(paths[4])) {
    progress = {true, "revert", 0, 0};
  }
  return progress;
}

}  // namespace tx_git
